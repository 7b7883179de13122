#ifndef TOOLS_IOTRACE_HEADANDTAIL_H
#define TOOLS_IOTRACE_HEADANDTAIL_H

#include <stdint.h>

#include <deque>
#include <vector>

namespace iotrace {

// The first and the last items of a stream too long to keep whole, each
// part at most `room` items: what comes first often shows the cause, what
// comes last is what the user saw. `Left()` counts the items between.
template <typename Item>
class HeadAndTail {
public:
    explicit HeadAndTail(size_t room) : room(room) {}

    void Add(const Item& item) {
        if (head.size() < room) return head.push_back(item);
        tail.push_back(item);
        if (tail.size() > room) {
            tail.pop_front();
            ++left;
        }
    }
    const std::vector<Item>& Head() const { return head; }
    const std::deque<Item>& Tail() const { return tail; }
    uint64_t Left() const { return left; }
    uint64_t Seen() const { return head.size() + tail.size() + left; }

private:
    size_t room;
    std::vector<Item> head;
    std::deque<Item> tail;
    uint64_t left = 0;
};

}  // namespace iotrace

#endif
