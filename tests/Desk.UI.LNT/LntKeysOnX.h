#pragma once

// A key as a person's keyboard gives it, through the X test extension of the server on `display`:
// it goes where the server's focus is. False when the display does not open or has no such key.
bool TypeKeyOnX(const char* display, const char* keyName);
