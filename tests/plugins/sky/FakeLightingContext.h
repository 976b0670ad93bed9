#pragma once
// The sky tests' lighting context and BRDF are the shared test doubles.
#include "tests/support/FakeLightingContext.h"

namespace sky_test {
using qktest::FakeLightingContext;
using qktest::RecordingBRDF;
} // namespace sky_test
