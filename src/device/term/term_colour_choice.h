// Which colours the terminal is sent (term_colour_choice.cpp): exact ones
// where it says it shows them, none where the user asks for none.
#ifndef KOB_TERM_COLOUR_CHOICE_H
#define KOB_TERM_COLOUR_CHOICE_H

#include "term_render.h"

// NO_COLOR set to anything but nothing: the terminal's own colours, with
// bold and reverse video keeping the display modes apart.
int TermColoursRefused();

// Decided once the terminal is set up. The library writes exact colours
// itself when the terminal type is a direct-colour one; beside a type of
// 256 colours, COLORTERM (truecolor, 24bit) or the type's RGB capability
// say the terminal shows them too, and kob writes their sequences itself.
// Returns whether it does.
int TermDirectColourChoose(int libraryWritesThem);
int TermWritesDirectColour();

// The SGR sequence for a colour 0xRRGGBB as text (38) or background (48).
TermBytes TermDirectColour(int layer, int rgb);

#endif
