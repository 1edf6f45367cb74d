// GDI+ headers need COM's property types, which WIN32_LEAN_AND_MEAN leaves out.
#pragma once

#include <windows.h>

#include <objidl.h>
#include <propidl.h>

#include <gdiplus.h>
