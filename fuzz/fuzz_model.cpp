/*
 * Both forward to the tests' model; Del_Cr is a pass of its own over the whole file, made before
 * the text conversion sees it.
 */
#include "fuzz_model.h"

#include "convert/model.h"  // the tests' model (tests/convert)

namespace korvend::fuzz {

std::string Expected_Csv(std::string_view file, std::string_view title, const Local_Time& when) {
  return test::Model_Csv(file, title, when);
}

std::string Expected_Text(std::string_view file, bool del_cr, std::string_view title, const Local_Time& when) {
  return test::Model_Text(del_cr ? test::Model_Del_Cr(file) : std::string(file), title, when);
}

}  // namespace korvend::fuzz
