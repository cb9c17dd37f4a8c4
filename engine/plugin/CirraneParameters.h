#pragma once

class IEffectBase;

// Sets up the plug-in's four user parameters (Azimuth, Elevation, SourceWidth,
// Gain) in slots 0 to 3 of a base with at least four; the fifth slot of the
// plug-in stays as constructed. Construction thread.
void SetUpCirraneParameters(IEffectBase& plug);
