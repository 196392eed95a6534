#include "documents/mime/SignatureRemover.h"

#include "documents/mime/MultipartSplitter.h"
#include "documents/mime/PieceFeeding.h"
#include "documents/mime/RecordingMessageReceiver.h"

#include <gtest/gtest.h>

namespace {

TEST(SignatureRemover, PassesOnlyTheFirstPartToTheMessageMaker) {
    const std::string body = "--b\r\nA: 1\r\n\r\nbody\r\n--b\r\nB: 2\r\n\r\nsig\r\n--b\r\n"
                             "C: 3\r\n\r\nsig\r\n--b--\r\n";
    for (const auto& pieces : testing_support::EveryCut(body)) {
        RecordingMessageReceiver receiver;
        MessageMaker message(receiver);
        SignatureRemover remover(message);
        MultipartSplitter splitter("b", remover);
        testing_support::FeedLines(splitter, pieces);
        EXPECT_EQ(JoinPieces(receiver.events),
                  (MessageEvents{"start@5", "header@5:a", "v(", "v:1", "v)", "fieldend@9",
                                 "body@13", "bs@13", "T:body", "be@17", "end@17"}))
            << testing::PrintToString(pieces);
        EXPECT_EQ(remover.FirstPartStart(), 5u);
        EXPECT_EQ(remover.FirstPartEnd(), 17u);
    }
}

} // namespace
