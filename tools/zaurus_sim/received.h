// What the simulated Zaurus shows of the data it received (--show).
//
// This is the one place that turns the received bytes into something to
// read. Today it prints them as text; a table view of the viewer data (the
// rows and columns the PC Viewer would show) belongs here too, as another
// `View`, when a formatter for it exists.
#pragma once

#include <cstdio>
#include <string>

#include "options.h"

namespace zsim {

enum class View { Text };

// Prints `data`, received by `method`, to `out` in the chosen view.
void Print_Received(std::FILE* out, const std::string& data, Method method, View view = View::Text);

}  // namespace zsim
