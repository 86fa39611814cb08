// The RIFF chunk walk of the SDL backend on real files.
#include "riff_builder.h"

#include "platform/mmsystem.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using riff::Bytes;

constexpr FOURCC WAVE = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC FMT = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC DATA = mmioFOURCC('d', 'a', 't', 'a');

class Mmio : public ::testing::Test {
  protected:
    HMMIO open(const Bytes& bytes) {
        path_ = dir_.write("file.riff", bytes);
        file_ = mmioOpenA(path_.data(), nullptr, MMIO_ALLOCBUF | MMIO_READ);
        return file_;
    }
    void TearDown() override {
        if (file_) {
            EXPECT_EQ(mmioClose(file_, 0), MMSYSERR_NOERROR);
        }
    }
    // Descends into the WAVE form; the test fails when it is not found.
    MMCKINFO enterWave() {
        MMCKINFO form{};
        form.fccType = WAVE;
        EXPECT_EQ(mmioDescend(file_, &form, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
        return form;
    }

    riff::TempDir dir_;
    std::string path_;
    HMMIO file_ = nullptr;
};

TEST_F(Mmio, MissingFileOpensNothing) {
    std::string missing = (dir_.path() / "absent.wav").string();
    EXPECT_EQ(mmioOpenA(missing.data(), nullptr, MMIO_ALLOCBUF | MMIO_READ), nullptr);
    std::string folder = dir_.path().string();
    EXPECT_EQ(mmioOpenA(folder.data(), nullptr, MMIO_ALLOCBUF | MMIO_READ), nullptr);
}

TEST_F(Mmio, FindsTheFormAndItsChunksInOrderSkippingOddPadding) {
    const Bytes odd = riff::ramp(5);
    ASSERT_NE(open(riff::form("WAVE", {riff::chunk("junk", odd), riff::chunk("fmt ", riff::format(1, 1, 11025, 8)),
                                       riff::chunk("LIST", riff::ramp(3)), riff::chunk("data", riff::ramp(9))})),
              nullptr);
    MMCKINFO form = enterWave();
    EXPECT_EQ(form.ckid, mmioFOURCC('R', 'I', 'F', 'F'));
    EXPECT_EQ(form.dwDataOffset, 8u);

    MMCKINFO fmt{};
    fmt.ckid = FMT;
    ASSERT_EQ(mmioDescend(file_, &fmt, &form, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(fmt.cksize, 16u);
    EXPECT_EQ(fmt.dwDataOffset, 12u + 8u + 6u + 8u) << "the junk chunk's pad byte must be skipped";
    char tag[2];
    EXPECT_EQ(mmioRead(file_, tag, 2), 2);
    EXPECT_EQ(tag[0], 1);
    ASSERT_EQ(mmioAscend(file_, &fmt, 0), MMSYSERR_NOERROR);

    MMCKINFO data{};
    data.ckid = DATA;
    ASSERT_EQ(mmioDescend(file_, &data, &form, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(data.cksize, 9u);
    char samples[16];
    EXPECT_EQ(mmioRead(file_, samples, 16), 10) << "9 data bytes and the pad byte are all the file has left";
    EXPECT_EQ(static_cast<std::uint8_t>(samples[8]), riff::ramp(9)[8]);
    EXPECT_EQ(mmioRead(file_, samples, 16), 0) << "reading at the end gives 0";
}

TEST_F(Mmio, DescendWithoutFlagsTakesTheNextChunk) {
    ASSERT_NE(open(riff::form("WAVE", {riff::chunk("abcd", riff::ramp(3)), riff::chunk("efgh", {})})), nullptr);
    MMCKINFO form = enterWave();
    MMCKINFO next{};
    ASSERT_EQ(mmioDescend(file_, &next, &form, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(next.ckid, mmioFOURCC('a', 'b', 'c', 'd'));
    ASSERT_EQ(mmioAscend(file_, &next, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioDescend(file_, &next, &form, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(next.ckid, mmioFOURCC('e', 'f', 'g', 'h'));
    ASSERT_EQ(mmioAscend(file_, &next, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioDescend(file_, &next, &form, 0), MMIOERR_CHUNKNOTFOUND);
}

TEST_F(Mmio, FindRiffSkipsOtherFormsAndRefusesOtherContainers) {
    ASSERT_NE(open(riff::concat({riff::form("ACON", {riff::chunk("anih", riff::ramp(4))}),
                                 riff::form("WAVE", {riff::chunk("data", riff::ramp(2))})})),
              nullptr);
    MMCKINFO form = enterWave();
    EXPECT_EQ(form.fccType, WAVE);
    EXPECT_EQ(form.dwDataOffset, 12u + 12u + 8u);

    ASSERT_EQ(mmioClose(file_, 0), MMSYSERR_NOERROR);
    Bytes rifx = riff::form("WAVE", {riff::chunk("fmt ", riff::format(1, 1, 8000, 8))});
    rifx[3] = 'X';
    ASSERT_NE(open(rifx), nullptr);
    MMCKINFO wave{};
    wave.fccType = WAVE;
    EXPECT_EQ(mmioDescend(file_, &wave, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
}

// Sizes that a damaged or hostile file may claim. Each search gives its exact
// result: no hang, no read past the data, and no 32-bit sum that wraps onto a
// chunk the walk should never reach.
struct BadSize {
    const char* name;
    Bytes file;
    MMRESULT form;    // entering the WAVE form
    bool afterFormat; // the data chunk is looked for after the format chunk
    MMRESULT data;    // then looking for the data chunk
    DWORD dataOffset; // where its data starts, when found
};

class MmioBadSizes : public Mmio, public ::testing::WithParamInterface<BadSize> {};

TEST_P(MmioBadSizes, SearchGivesItsExactResult) {
    const BadSize& row = GetParam();
    ASSERT_NE(open(row.file), nullptr);
    MMCKINFO form{};
    form.fccType = WAVE;
    ASSERT_EQ(mmioDescend(file_, &form, nullptr, MMIO_FINDRIFF), row.form);
    if (row.form != MMSYSERR_NOERROR)
        return;
    if (row.afterFormat) {
        MMCKINFO fmt{};
        fmt.ckid = FMT;
        ASSERT_EQ(mmioDescend(file_, &fmt, &form, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
        ASSERT_EQ(mmioAscend(file_, &fmt, 0), MMSYSERR_NOERROR);
    }
    MMCKINFO data{};
    data.ckid = DATA;
    ASSERT_EQ(mmioDescend(file_, &data, &form, MMIO_FINDCHUNK), row.data);
    if (row.data == MMSYSERR_NOERROR) {
        EXPECT_EQ(data.dwDataOffset, row.dataOffset);
        EXPECT_EQ(data.cksize, 4u);
        char bytes[4];
        ASSERT_EQ(mmioRead(file_, bytes, 4), 4);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[3]), riff::ramp(4)[3]);
    }
}

// Sets the RIFF chunk's size field.
Bytes claimingForm(Bytes f, std::uint32_t size) {
    for (int i = 0; i < 4; ++i)
        f[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return f;
}

constexpr MMRESULT FOUND = MMSYSERR_NOERROR;
constexpr MMRESULT NOT_FOUND = MMIOERR_CHUNKNOTFOUND;

const BadSize badSizes[] = {
    // The form's size covers the junk chunk's header only; the data chunk
    // lies outside the form.
    {"ChunkRunsPastItsParent",
     claimingForm(riff::form("WAVE", {riff::chunkClaiming("junk", 4, riff::ramp(4)), riff::chunk("data", {1, 2})}),
                  4 + 12),
     FOUND, false, NOT_FOUND, 0},
    // An odd size of 0xFFFFFFFF plus its pad byte is 2^32: summed in 32 bits,
    // the walk would step onto the data chunk just behind the header.
    {"OddSizeWrapsOntoTheNextHeader",
     riff::form("WAVE", {riff::chunkClaiming("junk", 0xFFFFFFFFu), riff::chunk("data", riff::ramp(4))}), FOUND, false,
     NOT_FOUND, 0},
    // 48 + 8 + 0xFFFFFFD4 wraps to 12, the data chunk before the format
    // chunk, which is not to be found.
    {"SizeWrapsBackToAnEarlierDataChunk",
     riff::form("WAVE", {riff::chunk("data", riff::ramp(4)), riff::chunk("fmt ", riff::format(1, 1, 11025, 8)),
                         riff::chunkClaiming("junk", 0xFFFFFFD4u, riff::ramp(8))}),
     FOUND, true, NOT_FOUND, 0},
    // Its end, 8 + 0xFFFFFFFF, would wrap to 7 and hide every chunk.
    {"DataInsideAFormClaimingAlmost4GiB",
     claimingForm(
         riff::form("WAVE", {riff::chunk("fmt ", riff::format(1, 1, 11025, 8)), riff::chunk("data", riff::ramp(4))}),
         0xFFFFFFFFu),
     FOUND, true, FOUND, 12 + 24 + 8},
    {"FormAndChunkClaimAlmost4GiB",
     claimingForm(riff::form("WAVE", {riff::chunkClaiming("junk", 0xFFFFFFFEu)}), 0xFFFFFFFFu), FOUND, false,
     NOT_FOUND, 0},
    {"HeaderCutShort", riff::concat({riff::form("WAVE", {}), Bytes{'d', 'a', 't'}}), FOUND, false, NOT_FOUND, 0},
    {"EmptyFile", {}, NOT_FOUND, false, NOT_FOUND, 0},
};

INSTANTIATE_TEST_SUITE_P(Hostile, MmioBadSizes, ::testing::ValuesIn(badSizes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Mmio, FormLargerThanTheFileIsSearchedUpToTheEnd) {
    Bytes f = riff::form("WAVE", {riff::chunk("fmt ", riff::format(1, 1, 11025, 8)), riff::chunk("data", {7, 8})});
    f[5] = 0x40; // claims 16 KiB more than the file holds
    ASSERT_NE(open(f), nullptr);
    MMCKINFO form = enterWave();
    MMCKINFO data{};
    data.ckid = DATA;
    ASSERT_EQ(mmioDescend(file_, &data, &form, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    char bytes[2];
    EXPECT_EQ(mmioRead(file_, bytes, 2), 2);
    EXPECT_EQ(bytes[1], 8);
}

TEST_F(Mmio, ReadsAreCutAtTheEndAndBadCallsGiveMinusOne) {
    ASSERT_NE(open(riff::form("WAVE", {riff::chunkClaiming("data", 100, riff::ramp(10))})), nullptr);
    MMCKINFO form = enterWave();
    MMCKINFO data{};
    data.ckid = DATA;
    ASSERT_EQ(mmioDescend(file_, &data, &form, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    std::vector<char> buffer(100);
    EXPECT_EQ(mmioRead(file_, buffer.data(), 100), 10);
    EXPECT_EQ(mmioRead(file_, buffer.data(), 100), 0);
    EXPECT_EQ(mmioRead(file_, buffer.data(), -1), -1);
    EXPECT_EQ(mmioRead(file_, nullptr, 4), -1);
    EXPECT_EQ(mmioRead(reinterpret_cast<HMMIO>(buffer.data()), buffer.data(), 4), -1);
    // Ascending past the end of the file leaves nothing more to find.
    ASSERT_EQ(mmioAscend(file_, &data, 0), MMSYSERR_NOERROR);
    MMCKINFO next{};
    EXPECT_EQ(mmioDescend(file_, &next, &form, 0), MMIOERR_CHUNKNOTFOUND);
}

TEST_F(Mmio, SeekMovesWithinTheFileAndTellsItsLength) {
    const Bytes f = riff::form("WAVE", {riff::chunk("data", riff::ramp(10))});
    ASSERT_NE(open(f), nullptr);
    const auto length = static_cast<LONG>(f.size());
    EXPECT_EQ(mmioSeek(file_, 0, SEEK_END), length);
    EXPECT_EQ(mmioSeek(file_, 20, SEEK_SET), 20);
    char byte = 0;
    EXPECT_EQ(mmioRead(file_, &byte, 1), 1);
    EXPECT_EQ(byte, 3) << "the first sample of the ramp";
    EXPECT_EQ(mmioSeek(file_, -2, SEEK_CUR), 19);
    EXPECT_EQ(mmioSeek(file_, -1, SEEK_SET), -1) << "before the start";
    EXPECT_EQ(mmioSeek(file_, 0, 7), -1) << "no such origin";
    EXPECT_EQ(mmioSeek(reinterpret_cast<HMMIO>(&byte), 0, SEEK_SET), -1);
    EXPECT_EQ(mmioSeek(file_, 0, SEEK_CUR), 19) << "a refused seek leaves the position";
}

} // namespace
