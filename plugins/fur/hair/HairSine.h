#pragma once
// The C library's trigonometry as hair generation uses it, all in one place. The random stream
// mixes the double-precision sine into its state, and hair placement depends on the exact bits
// of its results, so hairStreamSine is the stream's one call of it; tests inject other
// functions of the same shape into the stream instead. A hair's cross-section frame turns by
// a drawn angle through the single-precision cosine and sine.

namespace QUtils {

// A double-precision sine as the stream uses it.
using HairSineFunction = double (*)(double);

// The platform's double-precision sine.
double hairStreamSine(double a);

// The cosine and sine of a cross-section frame's angle.
void hairFrameCosSin(float angle, float& cosine, float& sine);

} // namespace QUtils
