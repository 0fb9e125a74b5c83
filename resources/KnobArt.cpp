/*
 * Holds the knob's pictures as SVG text. The body, bezel and glow share a 133 x 133 box centred on
 * 66.5, so they line up when laid over each other at one size; the track has its own box. The
 * header's extern declarations give these constants external linkage, which a const at namespace
 * scope lacks by default. The svg delimiter is needed because a bracket followed by a quote, as in
 * the url(...) fills, would end a plain raw string.
 */
#include "resources/KnobArt.h"

namespace KnobArt
{
// A ring between radius 64 and 80 around (80.5, 80). Its ends lie 56.57 (80 / sqrt 2) to each side
// and below, which leaves a 90 degree gap.
const char* const track = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="161" height="160" viewBox="0 0 161 160">
  <defs>
    <radialGradient id="t" cx="80" cy="64" r="63" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#222222"/>
      <stop offset="0.89" stop-color="#888888"/>
      <stop offset="1" stop-color="#555555"/>
    </radialGradient>
  </defs>
  <path fill="url(#t)" d="M 23.93 136.57 A 80 80 0 1 1 137.07 136.57 L 125.75 125.25 A 64 64 0 1 0 35.25 125.25 Z"/>
</svg>)svg";

// The 32-wide stroke on radius 50.5 reaches from 34.5 to 66.5, the edge of the box; the opaque
// disc of radius 46 then hides its inner part. The pointer ends at y = 20, where the disc begins
// (66 - 46).
const char* const body = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="133" height="133" viewBox="0 0 133 133">
  <defs>
    <radialGradient id="b" cx="66.5" cy="60" r="50.5" gradientUnits="userSpaceOnUse">
      <stop offset="0.595" stop-color="#1E1E1E" stop-opacity="0.22"/>
      <stop offset="1" stop-color="#030303" stop-opacity="0.8"/>
    </radialGradient>
    <linearGradient id="rim" x1="0" y1="0" x2="0" y2="133" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#666666" stop-opacity="0.66"/>
      <stop offset="1" stop-color="#333333" stop-opacity="0.66"/>
    </linearGradient>
    <linearGradient id="edge" x1="0" y1="112" x2="0" y2="21" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#666666" stop-opacity="0.12"/>
      <stop offset="1" stop-color="#000000" stop-opacity="0.12"/>
    </linearGradient>
  </defs>
  <circle cx="66.5" cy="66.5" r="50.5" fill="url(#b)" stroke="url(#rim)" stroke-width="32"/>
  <circle cx="67" cy="66" r="46" fill="#444444"/>
  <circle cx="66.5" cy="66.5" r="45.5" fill="none" stroke="url(#edge)" stroke-width="2"/>
  <rect id="additive" x="63" y="3" width="7" height="17" rx="3" ry="3" fill="#EEEEFF"/>
</svg>)svg";

// The arcs stop at 66.49 or 66.51 because an SVG arc that ends on its starting point draws
// nothing. The even-odd rule cuts out the inner circle of radius 46, and the face fills that hole:
// 45.5 plus half its stroke.
const char* const bezel = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="133" height="133" viewBox="0 0 133 133">
  <defs>
    <linearGradient id="ring" x1="0" y1="0" x2="0" y2="92.5" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#FFFFFF" stop-opacity="0.6"/>
      <stop offset="0.34" stop-color="#CCCCCC" stop-opacity="0"/>
      <stop offset="0.73" stop-color="#3E3E3E" stop-opacity="0.46"/>
      <stop offset="1" stop-color="#000000" stop-opacity="0.7"/>
    </linearGradient>
    <radialGradient id="light" cx="66.5" cy="0" r="70" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#FFFFFF" stop-opacity="0.66"/>
      <stop offset="0.4" stop-color="#CCCCCC" stop-opacity="0.3"/>
      <stop offset="1" stop-color="#CCCCCC" stop-opacity="0"/>
    </radialGradient>
    <linearGradient id="face" x1="0" y1="21" x2="0" y2="112" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#181818" stop-opacity="0.33"/>
      <stop offset="1" stop-color="#7E7E7E" stop-opacity="0.33"/>
    </linearGradient>
    <linearGradient id="faceEdge" x1="0" y1="21" x2="0" y2="112" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#FFFFFF" stop-opacity="0.5"/>
      <stop offset="1" stop-color="#808080" stop-opacity="0.2"/>
    </linearGradient>
  </defs>
  <path fill-rule="evenodd" fill="url(#ring)" d="M 66.5 0 A 66.5 66.5 0 1 1 66.49 0 Z M 66.5 20.5 A 46 46 0 1 0 66.51 20.5 Z"/>
  <path fill-rule="evenodd" fill="url(#light)" d="M 66.5 0 A 66.5 66.5 0 1 1 66.49 0 Z M 66.5 20.5 A 46 46 0 1 0 66.51 20.5 Z"/>
  <circle cx="66.5" cy="66.5" r="45.5" fill="url(#face)" stroke="url(#faceEdge)" stroke-width="1"/>
</svg>)svg";

// The glows are centred at x = 68.5 and 64.5, 2 units either side of the pointer's middle, so
// their light overlaps there. The pointer has the same numbers as in the body and must move with
// it.
const char* const glow = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="133" height="133" viewBox="0 0 133 133">
  <defs>
    <radialGradient id="g1" cx="68.5" cy="11" r="15" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#FFFFFF" stop-opacity="0.35"/>
      <stop offset="1" stop-color="#FFFFFF" stop-opacity="0"/>
    </radialGradient>
    <radialGradient id="g2" cx="64.5" cy="11" r="15" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#FFFFFF" stop-opacity="0.35"/>
      <stop offset="1" stop-color="#FFFFFF" stop-opacity="0"/>
    </radialGradient>
  </defs>
  <rect id="additive" x="63" y="3" width="7" height="17" rx="3" ry="3" fill="#EEEEFF"/>
  <rect id="additive" x="55" y="0" width="27" height="30" rx="3" ry="3" fill="url(#g1)"/>
  <rect id="additive" x="51" y="0" width="27" height="30" rx="3" ry="3" fill="url(#g2)"/>
</svg>)svg";
}
