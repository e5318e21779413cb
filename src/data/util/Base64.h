#pragma once
// Base64 text of binary data (the hierarchy's PNG thumbnails travel to the web pages this way).
#include <string>

// Standard base64 with "=" padding and no line breaks; zero length gives the empty string.
std::string base64Encode(const unsigned char* bytes, unsigned int length);
