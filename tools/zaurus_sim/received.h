// What the simulated Zaurus shows of the data it received (--show).
//
// This is the one place that turns the received bytes into something to
// read: as text (--show), or as the table the PC Viewer would show (--table,
// by the viewer-table formatter of src/convert). A further view goes here.
#pragma once

#include <cstdio>
#include <string>

#include "options.h"

namespace zsim {

enum class View { Text, Table };

// Prints `data`, received by `method`, to `out` in the chosen view.
void Print_Received(std::FILE* out, const std::string& data, Method method, View view = View::Text);

}  // namespace zsim
