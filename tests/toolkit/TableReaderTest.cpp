// Records and readers of the table files: names, comments, kind words,
// counts, broken files that must fail cleanly, and reads that fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Memory.h"
#include "platform/MessageRecorder.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"
#include "toolkit/Filt.h"
#include "toolkit/PerfQuant.h"
#include "toolkit/Quant.h"
#include "toolkit/TokenReader.h"
#include "toolkit/VectorField.h"

using ostrel::platform::MessageRecorder;
using ostrel::test::TempDir;
using ostrel::test::WriteText;

namespace {

// Writes small table files into temporary folders, reads them back and checks both the records and
// the messages. The readers share a contract: status 0 with a record the caller must free, or a
// nonzero status with the pointer set to null and a message. Failing system calls are tested by
// running the same test again as a child under strace; the child reads three files and prints its
// messages, which the parent searches. Failing allocations are provoked in the process itself
// through a counter that has to be switched off again.
FILE* TextFile(const TempDir& dir, const std::string& text) {
    WriteText(dir.File("tokens.txt"), text);
    return std::fopen(dir.File("tokens.txt").c_str(), "r");
}

TEST(TableFileNames, FolderWithAndWithoutTrailingSlash) {
    for (const char* dir : {"/tables/", "/tables"}) {
        // The level count is padded to four digits, so 8 becomes 0008.
        EXPECT_EQ(QuantFileName(dir, "mlqpw", "gg050", 8), "/tables/mlqpw_gg050_0008.sqt");
        // The code type picks the suffix: 1 is flc, 2 huff, 3 arith and 4 entr, while -1 gives a
        // name without one.
        EXPECT_EQ(PerfQuantFileName(dir, "mlqpw", "gg100", 2), "/tables/mlqpw_gg100_huff.sqp");
        EXPECT_EQ(PerfQuantFileName(dir, "mlqpw", "gg100", 1), "/tables/mlqpw_gg100_flc.sqp");
        EXPECT_EQ(PerfQuantFileName(dir, "mlqpw", "gg100", 3), "/tables/mlqpw_gg100_arith.sqp");
        EXPECT_EQ(PerfQuantFileName(dir, "mlqpw", "gg100", 4), "/tables/mlqpw_gg100_entr.sqp");
        EXPECT_EQ(PerfQuantFileName(dir, "mlqpw", "gg100", -1), "/tables/mlqpw_gg100.sqp");
        EXPECT_EQ(FiltFileName(dir, "qmf", "16b"), "/tables/qmf16b.fcs");
    }
    // An unknown code type gives an empty name instead of a path that might exist.
    EXPECT_EQ(PerfQuantFileName("/tables/", "mlqpw", "gg100", 0), "");
}

TEST(TokenReader, SkipsCommentsAndLeavesForeignWordsUnread) {
    TempDir dir;
    FILE* f = TextFile(dir,
                       "/* several words 1 2 */ 3 /*x*/ 4.5 /*/ still a comment */ word "
                       "/*open 7 closes*/here 8 /* never closed 9");
    int i = 0;
    float x = 0;
    char word[8];
    ASSERT_EQ(ScanInt(f, &i), 1);
    EXPECT_EQ(i, 3);
    ASSERT_EQ(ScanFloat(f, &x), 1);  // "/*x*/" closes itself
    EXPECT_FLOAT_EQ(x, 4.5f);
    // Returns 0 for a word that is no number. Both numeric scans must leave it in place, or the
    // string scan below would not find it.
    EXPECT_EQ(ScanInt(f, &i), 0);  // "word" is not a number and stays unread
    EXPECT_EQ(ScanFloat(f, &x), 0);
    ASSERT_EQ(ScanString(f, word, sizeof word), 1);
    EXPECT_STREQ(word, "word");
    ASSERT_EQ(ScanInt(f, &i), 1);  // a comment word closing with "*/here" ends it
    EXPECT_EQ(i, 8);
    // The unclosed comment swallows the 9, so the scan reports the end of the file.
    EXPECT_EQ(ScanInt(f, &i), EOF);
    std::fclose(f);
}

TEST(TokenReader, LongWordsAreConsumedWholeAndNeverOverflow) {
    TempDir dir;
    const std::string longWord(10000, '7');
    FILE* f = TextFile(dir, longWord + " next " + longWord + " 5");
    char word[16];
    bool truncated = false;
    // The 16-byte buffer takes 15 characters and the terminator. The rest of the word is still
    // consumed, so the next scan returns "next" and not more sevens.
    ASSERT_EQ(ScanString(f, word, sizeof word, &truncated), 1);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(std::strlen(word), 15u);
    ASSERT_EQ(ScanString(f, word, sizeof word, &truncated), 1);
    // The flag is written on success too: it was true from the call before and must now be false.
    EXPECT_FALSE(truncated);
    EXPECT_STREQ(word, "next");
    int i = 0;
    // A number out of range is treated like a word that is no number, not cut down to some int.
    EXPECT_EQ(ScanInt(f, &i), 0);  // far beyond any int
    std::fclose(f);
}

TEST(ReadQuant, ParsesCommentsLevelsEntropyAndCodeWords) {
    TempDir dir;
    MessageRecorder messages;
    // The header holds the kind word, rate, distortion and level count; then come level,
    // threshold, probability and code word for each level.
    WriteText(dir.File("fam_gg100_0004.sqt"),
              "/* a quantizer */ SQ 1.75 0.125 4\n"
              "/* level threshold probability code */\n"
              "-1.5 -1e30 0.25 00\n-0.5 -1.0 0.25 01 /*x*/\n0.5 0 0.25 10\n1.5 1 0.25 11\n");
    for (const std::string& folder : {dir.Path(), dir.Path() + "/"}) {
        Quant* q = nullptr;
        ASSERT_EQ(ReadQuant(&q, folder, "fam", "gg100", 4), 0);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->kind, 0);
        EXPECT_FLOAT_EQ(q->rate, 1.75f);
        EXPECT_FLOAT_EQ(q->dist, 0.125f);
        // The file has no entropy field, so it is computed: four levels at probability 0.25
        // contribute 0.5 bit each, giving 2. The rate of 1.75 is taken from the header unchanged.
        EXPECT_FLOAT_EQ(q->entropy, 2.0f);
        ASSERT_EQ(q->n, 4);
        EXPECT_FLOAT_EQ(q->y[3], 1.5f);
        EXPECT_FLOAT_EQ(q->t[2], 0.0f);
        EXPECT_EQ(q->vlc->codeType, HUFF);
        EXPECT_STREQ(q->vlc->VlcCodeWord[2], "10");
        EXPECT_EQ(q->vlc->VlcCodeLen[2], 2);
        // The symbol of a code word is its output level, stored as the bits of one float in one
        // word. The memcpy reads these bits back without converting the integer.
        EXPECT_EQ(q->vlc->VlcSymbLen[1], 1);
        float back;
        std::memcpy(&back, &q->vlc->VlcSymbWord[1][0], sizeof back);
        EXPECT_FLOAT_EQ(back, -0.5f);
        FreeQuant(q);
    }
    EXPECT_TRUE(messages.Empty());
}

TEST(ReadQuant, ZeroProbabilityAddsNothingToTheEntropy) {
    TempDir dir;
    // The probabilities are 0 and 1. The first would give 0 * log 0, which is NaN if computed
    // directly, and the second gives 0, so the entropy must be exactly 0.
    WriteText(dir.File("f_p_0002.sqt"), "SQ 1 0.5 2 -1 -1e30 0 0 1 0 1.0 1\n");
    Quant* q = nullptr;
    ASSERT_EQ(ReadQuant(&q, dir.Path(), "f", "p", 2), 0);
    EXPECT_FLOAT_EQ(q->entropy, 0.0f);
    FreeQuant(q);
}

// Every broken file fails with exactly one message naming it, and no record.
TEST(ReadQuant, BrokenFilesFailCleanly) {
    const std::string huge(10000, '1');
    // The texts mostly spoil one item of a valid two-level file. The decimal-comma text would be a
    // complete file if "1,5" were read as 1.5, so it fails just because the comma is refused. The
    // unclosed comment hides the second level and leaves the file too short.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no levels", "SQ 1 0.5"},
        {"negative count", "SQ 1 0.5 -2 0 0 0.5 0"},
        {"zero count", "SQ 1 0.5 0"},
        {"huge count", "SQ 1 0.5 2000000000 0 0 0.5 0"},
        {"unreadable header", "SQ one 0.5 2 -1 -1e30 0.5 0 1 0 0.5 1"},
        {"unreadable level", "SQ 1 0.5 2 -1 -1e30 0.5 0 one 0 0.5 1"},
        {"NaN level", "SQ 1 0.5 2 -1 -1e30 0.5 0 nan 0 0.5 1"},
        {"decimal comma, whatever the locale", "SQ 1,5 1 2 -1 -1e30 1 0 1 0 0 1"},
        {"missing last code word", "SQ 1 0.5 2 -1 -1e30 0.5 0 1 0 0.5"},
        {"code word not binary", "SQ 1 0.5 2 -1 -1e30 0.5 0 1 0 0.5 12"},
        {"10000-character code word", "SQ 1 0.5 2 -1 -1e30 0.5 0 1 0 0.5 " + huge},
        {"unclosed comment", "SQ 1 0.5 2 -1 -1e30 0.5 /* 0 1 0 0.5 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteText(dir.File("f_p_0002.sqt"), c.text);
        MessageRecorder messages;
        Quant sentinel;
        Quant* q = &sentinel;  // must be overwritten
        EXPECT_NE(ReadQuant(&q, dir.Path(), "f", "p", 2), 0);
        EXPECT_EQ(q, nullptr);
        ASSERT_EQ(messages.Count(), 1u);
        // The message must contain the full path, so that a user can tell which table is broken.
        EXPECT_NE(messages.Last().find(dir.File("f_p_0002.sqt")), std::string::npos);
    }
    MessageRecorder messages;
    Quant* q = nullptr;
    EXPECT_NE(ReadQuant(&q, "/nonexistent/", "f", "p", 2), 0);
    EXPECT_EQ(q, nullptr);
    // Text and path are separated by a line break, and the folder's own slash is not doubled.
    EXPECT_EQ(messages.Last(), "Can't open Quantizer file\r\n/nonexistent/f_p_0002.sqt");
}

TEST(ReadPerfQuant, KindWordsRowsAndTruncatedLevelCounts) {
    TempDir dir;
    // After the kind word and the row count, a row holds level count, rate and distortion. The
    // middle row writes its level count as 4.9.
    WriteText(dir.File("f_p_huff.sqp"), "/* table */ SQ 3 2 1.0 0.36 4.9 1.9 0.11 /* c */ 8 2.8 0.03\n");
    WriteText(dir.File("f_p_flc.sqp"), "RD_NOTUSED 1 2 1 0.36\n");  // "RD" is tested last
    WriteText(dir.File("f_p_entr.sqp"), "NOTUSED 1 2 1 0.36\n");
    WriteText(dir.File("f_p_arith.sqp"), "OTHER 1 2 1 0.36\n");
    MessageRecorder messages;
    PerfQuant* pq = nullptr;
    ASSERT_EQ(ReadPerfQuant(&pq, dir.Path(), "f", "p", 2), 0);
    EXPECT_EQ(pq->kind, 0);
    ASSERT_EQ(pq->n, 3);
    // A level count with a fraction is accepted and cut to its whole part, 4.9 to 4.
    EXPECT_EQ(pq->levels[1], 4);
    EXPECT_FLOAT_EQ(pq->rate[2], 2.8f);
    EXPECT_FLOAT_EQ(pq->dist[0], 0.36f);
    FreePerfQuant(pq);
    // Code type 1 reads the RD_NOTUSED file and gets kind 2, as "RD" wins over the rest of the
    // word. Types 4 and 3 read NOTUSED and OTHER; both give -1, so an unfamiliar kind word is not
    // an error.
    const std::pair<int, int> kinds[] = {{1, 2}, {4, -1}, {3, -1}};
    for (auto [codeType, kind] : kinds) {
        ASSERT_EQ(ReadPerfQuant(&pq, dir.Path() + "/", "f", "p", codeType), 0);
        EXPECT_EQ(pq->kind, kind) << codeType;
        FreePerfQuant(pq);
    }
    EXPECT_TRUE(messages.Empty());
}

TEST(ReadPerfQuant, UnknownCodeTypesAndBrokenFilesFailCleanly) {
    TempDir dir;
    MessageRecorder messages;
    PerfQuant* pq = nullptr;
    // The folder is still empty here, yet the message is about the code type: it is rejected
    // before a missing file could be reported.
    for (int codeType : {0, 5, -2}) {
        EXPECT_NE(ReadPerfQuant(&pq, dir.Path(), "f", "p", codeType), 0);
        EXPECT_EQ(pq, nullptr);
        EXPECT_EQ(messages.Last(), "ReadPerfQuant-Unknown VLC type");
    }
    // In order: a negative row count, a row count far beyond the data, an unreadable level count,
    // a negative one, one too large for an int, and a missing second row.
    for (const char* text : {"SQ -1", "SQ 100000000 2 1 0.5", "SQ 2 2 1 0.5 4 x 0.1", "SQ 1 -3 1 0.5",
                             "SQ 1 1e12 1 0.5", "SQ 2 2 1 0.5"}) {
        SCOPED_TRACE(text);
        WriteText(dir.File("f_p_huff.sqp"), text);
        // The recorder outlives the loop, so it is emptied to make the count below belong to this
        // text alone.
        messages.Clear();
        EXPECT_NE(ReadPerfQuant(&pq, dir.Path(), "f", "p", 2), 0);
        EXPECT_EQ(pq, nullptr);
        EXPECT_EQ(messages.Count(), 1u);
    }
    messages.Clear();
    EXPECT_NE(ReadPerfQuant(&pq, dir.Path(), "f", "q", 1), 0);
    // There is no file for the pdf "q", so the message names the path that was tried.
    EXPECT_EQ(messages.Last(), "ReadPerfQuant-Can't open quantizer file\r\n" + dir.File("f_q_flc.sqp"));
}

TEST(ReadFilt, TypeWordsAndMultiDimensionalSizes) {
    TempDir dir;
    MessageRecorder messages;
    // "FIRFILTER" is accepted as FIR, so a longer word can stand for a type. The words for FIRQMF,
    // FIRCQF and FIRMCI begin with FIR too and must not be taken for it.
    const std::pair<const char*, int> types[] = {
        {"FIRQMF", FIRQMF}, {"FIRCQF", FIRCQF}, {"FIRFILTER", FIR}, {"IIR", IIR}, {"FIRMCI", FIRMCI}};
    for (auto [word, type] : types) {
        // The layout is type word, number of dimensions, sizes, numerator coefficients, then sizes
        // and coefficients of the denominator.
        WriteText(dir.File("qmf_t.fcs"), std::string(word) + " 1 2 0.5 0.5 1 1.0");
        Filt* f = nullptr;
        ASSERT_EQ(ReadFilt(&f, dir.Path(), "qmf_", "t"), 0) << word;
        EXPECT_EQ(f->type, type) << word;
        FreeFilt1d(f);
    }
    // Two dimensions of 3 and 5 call for 15 numerator coefficients; the denominator has size 1 in
    // both dimensions and a single coefficient.
    WriteText(dir.File("f2d.fcs"),
              "/* 2-D */ FIR 2 3 5 1 2 3 4 5 6 7 8 9 10 11 12 13 14 /*x*/ 15 1 1 1.0");
    Filt* f = nullptr;
    ASSERT_EQ(ReadFilt(&f, dir.Path() + "/", "f", "2d"), 0);
    EXPECT_EQ(f->nDim, 2);
    EXPECT_EQ(f->numSize[0] * f->numSize[1], 15);
    // Coefficients form one flat array whatever the dimensions, and the comment before the last
    // one is not counted.
    EXPECT_FLOAT_EQ(f->numCoef[14], 15.0f);
    EXPECT_EQ(f->denSize[1], 1);
    EXPECT_FLOAT_EQ(f->denCoef[0], 1.0f);
    FreeFilt1d(f);
    EXPECT_TRUE(messages.Empty());
}

TEST(ReadFilt, BrokenFilesFailCleanly) {
    // The sizes in "huge product" are harmless one by one, but 65536 * 65536 is 2^32, which wraps
    // to 0 in 32 bits; the product has to be checked, not just the factors. The decimal-comma text
    // would again be complete if commas were accepted.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"unknown type", "LOWPASS 1 2 0.5 0.5 1 1.0"},
        {"negative dimensions", "FIR -1 2 0.5 0.5 1 1.0"},
        {"negative size", "FIR 1 -2 0.5 0.5 1 1.0"},
        {"huge size", "FIR 1 2000000000 0.5 0.5 1 1.0"},
        {"huge product", "FIR 2 65536 65536 0.5"},
        {"unreadable coefficient", "FIR 1 3 0.5 abc 0.5 1 1.0"},
        {"decimal comma, whatever the locale", "FIR 1 2 0,5 0,5 1 1"},
        {"10000-character coefficient", "FIR 1 2 0.5 " + std::string(10000, '5') + " 1 1.0"},
        {"missing denominator", "FIR 1 2 0.5 0.5"},
        {"unreadable denominator", "FIR 1 2 0.5 0.5 1 x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteText(dir.File("qmfx.fcs"), c.text);
        MessageRecorder messages;
        Filt* f = nullptr;
        EXPECT_NE(ReadFilt(&f, dir.Path(), "qmf", "x"), 0);
        EXPECT_EQ(f, nullptr);
        // Exactly one message: a failure deep in the coefficients must not be reported a second
        // time on the way out.
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_NE(messages.Last().find(dir.File("qmfx.fcs")), std::string::npos);
    }
    MessageRecorder messages;
    Filt* f = nullptr;
    EXPECT_NE(ReadFilt(&f, "/nonexistent", "qmf", "x"), 0);
    EXPECT_EQ(messages.Last(), "ReadFilt: Can't read filter coefficients.\r\n/nonexistent/qmfx.fcs");
}

namespace {

// The traced child of the table-file tests: reads a quantizer, a
// performance table and a filter from `folder` and prints its messages.
void ReadTheThreeTables(const char* folder) {
    // The recorder has to exist before the first read, as its texts are what the child prints.
    MessageRecorder messages;
    Quant* q = nullptr;
    PerfQuant* pq = nullptr;
    Filt* f = nullptr;
    // A failed read does not stop the others. The parent can therefore fail one file and still see
    // whether the other two are read without a message.
    if (ReadQuant(&q, folder, "f", "p", 2) == 0) FreeQuant(q);
    if (ReadPerfQuant(&pq, folder, "f", "p", 2) == 0) FreePerfQuant(pq);
    if (ReadFilt(&f, folder, "qmf", "x") == 0) FreeFilt1d(f);
    ostrel::test::PrintMessageLines(messages.Texts());
}

}  // namespace

// A read of a table file that fails (strace's fault injection on a child of
// this test, which reads a quantizer, a performance table and a filter and
// prints its messages) is named with its reason, never taken for the end of
// the file: at the first read, and at the second, which a word straddles.
TEST(TableFileReads, AReadThatFailsIsNamedNotTakenForTheFilesEnd) {
    // This has to come first: the child runs the same test, and without the early return it would
    // start another child.
    if (const char* folder = ostrel::test::InTracedChild()) {
        ReadTheThreeTables(folder);
        return;
    }
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir dir;
    // A comment of one word fills the first 4094 bytes, so the first word
    // after it straddles the end of the first 4096-byte read.
    const std::string padding = "/*" + std::string(4089, '-') + "*/ ";
    // One file per reader, with the names ReadTheThreeTables asks for.
    const std::string files[] = {"f_p_0002.sqt", "f_p_huff.sqp", "qmfx.fcs"};
    // Two bytes are left before the 4096 boundary, so the first read ends in "SQ". That is a valid
    // kind word by itself, and a failed second read taken for the end of the file could pass it
    // off as one.
    WriteText(dir.File(files[0]), padding + "SQUANTIZER 1 0.5 2 -1 -1e30 0.5 0 1 0 0.5 1\n");
    WriteText(dir.File(files[1]), padding + "SQTABLE 2 1 1.0 0.36 4 1.9 0.11\n");
    WriteText(dir.File(files[2]), padding + "FIRQMF 1 2 0.5 0.5 1 1.0\n");
    const std::vector<std::string> child = ostrel::test::ThisTestAgain(dir.Path());
    // An undisturbed run comes first. It proves that the files are valid and read silently, so a
    // message in the later runs stems from the injected fault.
    const auto whole = ostrel::test::RunProgram(child);
    ASSERT_EQ(whole.status, 0) << whole.output;
    ASSERT_EQ(whole.output.find("message: "), std::string::npos) << whole.output;
    for (const std::string& name : files) {
        // 1 makes the first read of the file fail, 2 lets it pass and fails the second, in the
        // middle of the word.
        for (const int from : {1, 2}) {
            SCOPED_TRACE(name + ", reads failing from the " + std::to_string(from) + "th");
            const auto run = ostrel::test::RunProgram(ostrel::test::WithReadsFailingFrom(from, dir.File(name), child));
            // In the child's output the line break inside a message appears as "|", which keeps a
            // message on one line.
            EXPECT_NE(run.output.find("message: Cannot read the table file|" + dir.File(name) +
                                      ": Input/output error\n"),
                      std::string::npos)
                << run.output;
            const size_t first = run.output.find("message: ");
            // If no message was printed at all, first + 1 wraps from npos to 0 and this search
            // finds nothing either, so the check above is the one that fails.
            EXPECT_EQ(run.output.find("message: ", first + 1), std::string::npos) << "more than one message";
        }
    }
}

// A table file that is there but cannot be opened (a file that may not be
// read, a failing disk) is named with the system's reason, never taken for
// a missing one; an interrupted open is made again. strace fails the opens
// of one file while this test reads all three in a child.
TEST(TableFileReads, AnOpenThatFailsIsNamedWithItsReason) {
    // As in the test before, the child must leave here before the parent's part begins.
    if (const char* folder = ostrel::test::InTracedChild()) {
        ReadTheThreeTables(folder);
        return;
    }
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir dir;
    // Each reader has its own text for a failed open, paired here with the file it reads.
    const std::pair<std::string, std::string> files[] = {{"f_p_0002.sqt", "Can't open Quantizer file"},
                                                         {"f_p_huff.sqp", "ReadPerfQuant-Can't open quantizer file"},
                                                         {"qmfx.fcs", "ReadFilt: Can't read filter coefficients."}};
    WriteText(dir.File(files[0].first), "SQUANTIZER 1 0.5 2 -1 -1e30 0.5 0 1 0 0.5 1\n");
    WriteText(dir.File(files[1].first), "SQTABLE 2 1 1.0 0.36 4 1.9 0.11\n");
    WriteText(dir.File(files[2].first), "FIRQMF 1 2 0.5 0.5 1 1.0\n");
    const struct {
        const char* inject;
        // EINTR is injected for the first open alone ("when=1"), so a second attempt succeeds and
        // no message may appear. The other two errors hit whenever the file is opened.
        const char* reason;  // nullptr: the file is read
    } cases[] = {{"error=EACCES", "Permission denied"}, {"error=EIO", "Input/output error"}, {"error=EINTR:when=1", nullptr}};
    for (const auto& [name, text] : files) {
        for (const auto& c : cases) {
            SCOPED_TRACE(name + ", " + c.inject);
            const auto run = ostrel::test::RunThisTestTraced(dir.Path(), dir.File(name), "openat", c.inject);
            // Confirms that the fault really struck. Otherwise the EINTR case, which expects
            // silence, would pass without having tested anything.
            ASSERT_TRUE(run.injected) << run.result.output;
            if (c.reason) {
                // The message is made of the reader's own text, the path and the system's reason,
                // in that order.
                EXPECT_NE(run.result.output.find("message: " + text + "|" + dir.File(name) + ": " + c.reason + "\n"),
                          std::string::npos)
                    << run.result.output;
                const size_t first = run.result.output.find("message: ");
                EXPECT_EQ(run.result.output.find("message: ", first + 1), std::string::npos) << "more than one message";
            } else {
                EXPECT_EQ(run.result.output.find("message: "), std::string::npos) << run.result.output;
            }
        }
    }
}

TEST(QuantRecords, ZeroQuantAndFixedLengthCodes) {
    MessageRecorder messages;
    Quant* z = nullptr;
    // The quantizer that sends nothing: one level with probability 1 costs no bits, and its
    // distortion is the whole unit variance, 1.
    ASSERT_EQ(ZeroQuant(&z), 0);
    EXPECT_EQ(z->n, 1);
    EXPECT_FLOAT_EQ(z->rate, 0.0f);
    EXPECT_FLOAT_EQ(z->dist, 1.0f);
    EXPECT_FLOAT_EQ(z->p[0], 1.0f);
    EXPECT_EQ(z->vlc->codeType, HUFF);
    EXPECT_EQ(z->vlc->VlcSymbLen[0], 1);
    // Zero bits are the float 0.0, so the single symbol decodes to level 0.
    EXPECT_EQ(z->vlc->VlcSymbWord[0][0], 0u);
    EXPECT_STREQ(z->vlc->VlcCodeWord[0], "");
    ASSERT_EQ(MakeFlcQuant(z), 0);  // one level: code length 0
    EXPECT_EQ(z->vlc->VlcCodeLen[0], 0);
    EXPECT_STREQ(z->vlc->VlcCodeWord[0], "");
    FreeQuant(z);

    Quant* q = nullptr;
    ASSERT_EQ(AllocQuant(&q, 5, 1), 0);
    EXPECT_EQ(q->vlc->codeType, HUFF);
    // A decoding tree built by a coder is released when the code changes.
    q->vlc->tree = ostrel::platform::AllocArray<VlcTreeNode>(1);
    *q->vlc->tree = VlcTreeNode{};
    // The tree is two nodes deep and its leaf holds a symbol block, so the release has to follow
    // the children and free the blocks. All parts come from the platform allocator.
    q->vlc->tree->child[0] = ostrel::platform::AllocArray<VlcTreeNode>(1);
    *q->vlc->tree->child[0] = VlcTreeNode{7, {nullptr, nullptr}, ostrel::platform::AllocBlock(4)};
    // Levels must be filled in before MakeFlcQuant, which copies them into the symbol words
    // checked below.
    for (int i = 0; i < 5; ++i) q->y[i] = static_cast<float>(i);
    ASSERT_EQ(MakeFlcQuant(q), 0);
    EXPECT_EQ(q->vlc->codeType, FLC);
    EXPECT_EQ(q->vlc->tree, nullptr);
    // Five levels need 3 bits, since 2 bits reach just four. The word is the index in binary with
    // the highest bit first, so 4 becomes "100".
    const char* words[] = {"000", "001", "010", "011", "100"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(q->vlc->VlcCodeLen[i], 3);
        EXPECT_STREQ(q->vlc->VlcCodeWord[i], words[i]);
        float back;
        std::memcpy(&back, &q->vlc->VlcSymbWord[i][0], sizeof back);
        EXPECT_EQ(back, static_cast<float>(i));
    }
    FreeQuant(q);
    EXPECT_TRUE(messages.Empty());
}

// Running out of memory at any step leaves no record and no leak (the
// sanitizer build checks the leaks).
TEST(QuantRecords, AllocationFailuresLeaveNothingHalfMade) {
    TempDir dir;
    WriteText(dir.File("f_p_0002.sqt"), "SQ 1 0.5 2 -1 -1e30 0.5 0 1 0 0.5 1");
    // The number of allocations allowed to succeed grows by one per round, which moves the point
    // of failure a step further through the calls.
    for (long successes = 0; successes < 40; ++successes) {
        MessageRecorder messages;
        ostrel::platform::FailAllocationsAfterForTesting(successes);
        Quant* q = nullptr;
        const int status = ReadQuant(&q, dir.Path(), "f", "p", 2);
        // The counter is not reset between the three calls, so allocations made by the read count
        // against the two that follow.
        Quant* a = nullptr;
        const int allocStatus = AllocQuant(&a, 3, 2);
        VF* v = nullptr;
        const int vfStatus = AllocVF(&v, 2, 3, 8, 8, 1);
        // Switched off before the checks, which may need memory themselves, and before the next
        // round sets up its recorder.
        ostrel::platform::FailAllocationsAfterForTesting(-1);
        // Status and pointer must agree: either success with a record, or failure with null. A
        // half-made record would break this.
        EXPECT_EQ(status == 0, q != nullptr);
        EXPECT_EQ(allocStatus == 0, a != nullptr);
        EXPECT_EQ(vfStatus == 0, v != nullptr);
        // Some of these pointers are null in the early rounds, so the free functions must accept
        // null.
        FreeQuant(q);
        FreeQuant(a);
        FreeVF(v);
    }
}

TEST(VectorFieldRecords, RepresentationsAndErrors) {
    MessageRecorder messages;
    VF* v = nullptr;
    ASSERT_EQ(AllocVF(&v, 3, 4, 16, 8, 2), 0);
    EXPECT_EQ(v->nrow, 3);
    EXPECT_EQ(v->blockWidth, 16);
    EXPECT_EQ(v->blockHeight, 8);
    // 3 rows of 4 columns make 12 elements, so index 11 is the last; representation 2 stores them
    // as floats.
    static_cast<float*>(v->vertical)[11] = 1.0f;  // the last element exists
    FreeVF(v);
    // v still holds the address freed just above. The refused call must replace it with null, or
    // the caller would keep a dangling pointer.
    EXPECT_NE(AllocVF(&v, 3, 4, 16, 8, 3), 0);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(messages.Last(), "AllocVF - Invallid representation type");
}

}  // namespace
