// Links an object file for darwin/amd64 into an image; true on success.
#pragma once

bool linkImage(const char* obj, const char* image);
