// What the page's side of the console hands the viewer: the keys the reader gave, in order.
#pragma once

#include <string>

namespace quorin {

// Queues a key text for the viewer and wakes it when it waits for one.
void givePageKey(std::string key);

}  // namespace quorin
