#pragma once

// A case that needs what a layer's system may lack skips there, saying why (probe::Lacks).

#include <gtest/gtest.h>

#include <string>

#include "support/probe.h"

// In a test's body, or its fixture's SetUp.
#define KRINGELEI_NEEDS(capability)                                                            \
    if (const std::string kringeleiLacks =                                                     \
            ::kringelei::test::probe::Lacks(::kringelei::test::probe::Capability::capability); \
        !kringeleiLacks.empty())                                                               \
    GTEST_SKIP() << kringeleiLacks
