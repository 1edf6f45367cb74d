// Files and folders as tests set them up and read them back.
#pragma once

#include <map>
#include <string>

namespace testfiles {

// Deletes a folder and everything in it, read-only files included; a link
// to a folder is removed as a link, what it leads to is left alone.
void RemoveTree(const std::wstring& dir);
// Writes `bytes` as the whole file; false when it cannot.
bool WriteBytes(const std::wstring& path, const std::string& bytes);
// The whole file, read with full sharing; empty when it cannot be opened.
std::string ReadBytes(const std::wstring& path);

// Every file under a folder, by its path relative to it ("\\" between
// names), with its bytes.
using Tree = std::map<std::wstring, std::string>;
Tree ReadTree(const std::wstring& root);

}  // namespace testfiles
