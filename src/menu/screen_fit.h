// The menu's screens fitted to the terminal window they are drawn in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/bfa_catalog.h"
#include "options.h"
#include "platform/console.h"
#include "session.h"

namespace tessix {

// Below this many columns not even the compact screen is drawn.
inline constexpr int kCompactMinColumns = 20;

// The menu screen as drawn after a clear, with the status text in its box and
// the open question (empty: none) below. To no terminal (size unknown) these
// are the status box, menuScreenText and the question as they are. In a
// window, the status text wraps inside its box; a window that can't hold
// the whole screen gets the compact form (status, image letters and names,
// mode, format and keys), and one too small even for that the notice
// "Window too small (COLSxROWS): tessix needs WxH", broken between words
// to the window's width. The question follows either way.
// The notes, if any, follow the status text, one a line (each wrapped too).
std::string fittedScreen(const Options& options, const Session& session, const BfaCatalog& catalog,
                         const std::string& status, WindowSize size, const std::string& question,
                         const std::vector<std::string>& notes = {});

// statusBox, with the text and notes wrapped inside the box in a window.
std::string fittedStatusBox(const std::string& status, WindowSize size,
                            const std::vector<std::string>& notes = {});

// The columns text takes on a terminal (UTF-8: one a character).
int textColumns(std::string_view text);

// text in lines of at most width columns, broken after the last blank that
// fits, or inside a word longer than a line. Text that fits stays one line.
std::vector<std::string> wrapText(std::string_view text, int width);

}  // namespace tessix
