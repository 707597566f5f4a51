// The subject file of a web page: the bytes the page holds, which the viewer reads as its one file
// (browser/host_system.cpp).
#pragma once

#include <string>

namespace quorin {

// Makes `bytes` the page's file; the descriptor the viewer reads it through.
int holdPageFile(std::string bytes);

// How many reads of the file there have been: a page shown reads at least its first record, and
// nothing else reads once a subject is open.
long long pageFileReads();

}  // namespace quorin
