// A reader with nothing in it; one stateless instance serves every thread.
#pragma once

#include "foundation/streams/DataReader.h"
#include "foundation/streams/DataStreamErrors.h"

class EmptyDataReader : public DataReader {
public:
    void Rewind() override {}
    bool AtEnd() override { return true; }
    void ReadSome(ByteWindow&) override {}
    void Read(std::span<char> bytes) override {
        if (!bytes.empty())
            throw NoMoreData();
    }

    static EmptyDataReader& Instance() noexcept {
        static EmptyDataReader instance;
        return instance;
    }
};
