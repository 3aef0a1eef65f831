#pragma once
// fontconfig's set-up, done before Qt asks for it.

// Loads the system's font configuration (fonts.conf and all it includes, as
// FONTCONFIG_FILE and FONTCONFIG_PATH say) and makes it fontconfig's current
// one. fontconfig's own set-up reads the same files and then parses every
// template of its conf.avail folder as well, for its listing tools only: about
// as many files again, a third of a renderer's font set-up. Call it before
// anything else uses fontconfig, once; it does nothing when the configuration
// cannot be read, leaving fontconfig to its own set-up and fallbacks.
void LoadFontConfiguration();
