// Links as a local user would plant them. Wine makes none of its own
// (FSCTL_SET_REPARSE_POINT fails, CreateSymbolicLinkW makes nothing), but it
// reports a Unix symbolic link to a folder as a directory with
// FILE_ATTRIBUTE_REPARSE_POINT, and opens through it: these helpers plant
// such links with the host's own tools, which Wine starts like any program.
#pragma once

#include <string>

namespace testfiles {

// Makes `link` (which must not exist) a link to the folder `target`, both
// Windows paths; false when it could not.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target);
// Removes a link made by MakeFolderLink, never what it leads to (Wine
// removes neither kind of Unix link itself). True when it is gone.
bool RemoveLink(const std::wstring& link);
// Removes the folder `dir` with everything in it, links as links, also one
// whose target is gone (Wine no longer shows those): for a test's own folder
// that an earlier, broken-off run may have left with links in it.
bool RemoveTreeWithLinks(const std::wstring& dir);
// Makes `letter` a drive of the prefix that leads to `folder`, as a second
// drive letter for one folder would (Wine's dosdevices); none for nullptr.
bool MapDrive(wchar_t letter, const wchar_t* folder);
// Makes \\`host`\`share` a network share that leads to `folder`, as Wine
// reads one from its dosdevices\unc; none for nullptr.
bool MapShare(const std::string& host, const std::string& share, const wchar_t* folder);

}  // namespace testfiles
