#include "documents/mime/SendAsMessage.h"

#include "documents/mime/MessageMaker.h"
#include "foundation/encoders/LineMaker.h"
#include "foundation/files/SendFile.h"

void SendFileAsMessage(const FileLocation& location, MessageReceiver& receiver,
                       std::uint64_t from) {
    MessageMaker message(receiver);
    LineMaker lines(message);
    SendFileTo(location, lines, from);
}

void SendAsMessage(DataReader& reader, MessageReceiver& receiver) {
    MessageMaker message(receiver);
    LineMaker lines(message);
    DataReader::SendTo(reader, lines);
}
