#pragma once

// What a fixture extension records of the calls it gets.
struct ExtensionFixtureState
{
    int created = 0;
    int createLanguage = 0;
    int reset = 0;
    int resetLanguage = 0;
    int initialized = 0;
    int deinitialized = 0;
};
