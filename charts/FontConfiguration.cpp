#include "FontConfiguration.h"

#include <fontconfig/fontconfig.h>

void LoadFontConfiguration() {
  FcConfig* config = FcConfigCreate();
  if (!config) return;
  // A null name is the default file, with the environment's overrides.
  if (FcConfigParseAndLoad(config, nullptr, FcTrue) && FcConfigBuildFonts(config)) FcConfigSetCurrent(config);
  FcConfigDestroy(config);  // the current configuration holds a reference of its own
}
