// Exit codes of the program, shared by the text screen and the batch commands.
#pragma once

constexpr int EXIT_MENU_ESC = 0;      // Esc at the main menu; a finished batch run
constexpr int EXIT_F10 = 1;           // F10 at any prompt
constexpr int EXIT_BAD_INPUT = 1;     // batch: bad input or a gridding error
constexpr int EXIT_USAGE = 2;         // usage error
constexpr int EXIT_GRAPHICS = 2;      // graphics or mapping error
constexpr int EXIT_SCRIPT_ENDED = 3;  // the key script ran out while a key was awaited
