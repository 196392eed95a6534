// Drives a filter by hand the way a stream does, with the input cut at chosen points and output
// windows of a chosen size, so every pending state of a filter is reached.
#pragma once

#include "foundation/streams/DataFilter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

inline std::string DriveFilter(DataFilter& filter, const std::string& input,
                               const std::vector<std::size_t>& cuts, std::size_t outputRoom,
                               std::size_t finishRoom = 8) {
    std::string out;
    std::vector<char> buffer(std::max(outputRoom, finishRoom));
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(input.size());
    for (std::size_t to : ends) {
        ConstByteWindow in(input.data() + from, input.data() + to);
        int idle = 0;
        do {
            ByteWindow window(buffer.data(), buffer.data() + outputRoom);
            const char* before = in.position;
            filter.Filter(in, window);
            out.append(window.origin, window.position);
            idle = (in.position == before && window.position == window.origin) ? idle + 1 : 0;
            if (idle > 2) {
                ADD_FAILURE() << "filter makes no progress";
                return out;
            }
        } while (in.position < in.end);
        from = to;
    }
    for (int calls = 0; !filter.IsComplete(); ++calls) {
        if (calls > 100) {
            ADD_FAILURE() << "Finish never completes";
            break;
        }
        ByteWindow window(buffer.data(), buffer.data() + finishRoom);
        filter.Finish(window);
        out.append(window.origin, window.position);
    }
    return out;
}

// Runs `make()`'s filter over every one- and two-point cut of the input with several window
// sizes and expects `expected` each time.
template <class Make>
void ExpectSameAtEverySplit(Make make, const std::string& input, const std::string& expected) {
    for (std::size_t room : {1, 2, 3, 5, 1024}) {
        for (std::size_t cut = 0; cut <= input.size(); ++cut) {
            auto filter = make();
            EXPECT_EQ(DriveFilter(filter, input, {cut}, room), expected)
                << "input " << testing::PrintToString(input) << " cut " << cut << " room " << room;
        }
        if (input.size() <= 24) {
            for (std::size_t a = 0; a <= input.size(); ++a)
                for (std::size_t b = a; b <= input.size(); ++b) {
                    auto filter = make();
                    EXPECT_EQ(DriveFilter(filter, input, {a, b}, room), expected)
                        << "input " << testing::PrintToString(input) << " cuts " << a << "," << b
                        << " room " << room;
                }
        }
    }
}
