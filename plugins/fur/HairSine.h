#pragma once
// The sine that the hair random stream mixes into its state. Hair placement depends on the
// exact bits of its results, so this is the one place where the stream calls the C library's
// sine; tests inject other functions of the same shape into the stream instead.

namespace QUtils {

// A double-precision sine as the stream uses it.
using HairSineFunction = double (*)(double);

// The platform's double-precision sine.
double hairStreamSine(double a);

} // namespace QUtils
