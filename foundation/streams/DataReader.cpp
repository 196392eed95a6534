#include "foundation/streams/DataReader.h"

#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/DataStreamErrors.h"

void DataReader::Read(std::span<char> bytes) {
    ByteWindow window(bytes.data(), bytes.data() + bytes.size());
    if (HasMore()) {
        while (!window.IsFull()) {
            ReadSome(window);
            if (!HasMore())
                break;
        }
    }
    if (!window.IsFull())
        throw NoMoreData();
}

void DataReader::SendTo(DataReader& reader, DataReceiver& receiver) {
    receiver.Start();
    char buffer[4096];
    while (reader.HasMore()) {
        ByteWindow window(buffer, buffer + sizeof buffer);
        reader.ReadSome(window);
        receiver.Receive(window.Done());
    }
    receiver.End();
}
