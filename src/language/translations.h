#pragma once

#include "language/language.h"

// Makes the application speak `language` from now on: the programs' own texts from the
// translation built into them, Qt's own (the buttons of message boxes, dialogs, command-line
// errors) from Qt's translations folder when they are installed there. Replaces what an earlier
// call put in place. Needs the application object.
void useLanguage(Language language);
