// What the VM cases send, made the same way in the guest (vm_guest.cpp) and
// on the host (vm_test.cpp), so that the host can compare byte for byte what
// the simulated Zaurus received.
#pragma once

#include <cstddef>
#include <string>

#include "support/pattern.h"

namespace korvend::test {

// Cable text of exactly `size` bytes (at least 2): lines of 78 characters,
// each begun by a digit that counts the lines, ended by CR LF.
inline std::string Vm_Cable_Text(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    std::string line(78, static_cast<char>('A' + i % 26));
    line[0] = static_cast<char>('0' + i % 10);
    text += line + "\r\n";
  }
  text.resize(size - 2);
  return text + "\r\n";
}

// The work file of a case: pattern bytes for the optical method, text for the cable.
inline std::string Vm_Content(bool optical, std::size_t size) {
  return optical ? Pattern(size) : Vm_Cable_Text(size);
}

}  // namespace korvend::test
