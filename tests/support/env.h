// Setting and clearing environment variables in a test, on every platform.
#pragma once

#include <stdlib.h>

#include <string>

namespace korvend::test {

inline void Set_Env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

inline void Unset_Env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");  // an empty value removes the variable
#else
  unsetenv(name);
#endif
}

}  // namespace korvend::test
