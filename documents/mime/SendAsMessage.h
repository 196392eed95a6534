// Reads data as one MIME message into a message receiver: the bytes go through a LineMaker into
// a MessageMaker aimed at the receiver. Offsets count from the first byte read.
// Holds SendFileAsMessage and SendAsMessage.
#pragma once

#include "documents/mime/MessageReceiver.h"
#include "foundation/files/FileLocation.h"
#include "foundation/streams/DataReader.h"

#include <cstdint>

// The file from `from` to its end, in 4096-byte chunks.
void SendFileAsMessage(const FileLocation& location, MessageReceiver& receiver,
                       std::uint64_t from = 0);
// Everything the reader has.
void SendAsMessage(DataReader& reader, MessageReceiver& receiver);
