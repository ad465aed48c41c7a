// The host's scene streams on their own: nested chunks written and read back, closing a chunk
// skips what was not read, typed values, and each misuse or damage refused with its place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "chunk_format.h"
#include "chunk_reader.h"
#include "chunk_writer.h"
#include "stream_values.h"

namespace {

// Top level: 0x0001 holding the int 7 and the text "abc"; 0x0002 holding 0x0003 (bytes "xyz")
// and 0x0004 (the float 2.5).
std::vector<char> NestedFile() {
  // With a 12-byte file header and 6-byte chunk headers, 0x0001 starts at byte 12 and its content
  // at 18; 0x0002 starts at 26, 0x0003 at 32 and 0x0004 at 41, and the file ends at 51. The error
  // tests below count on these places, so a change here moves the bytes they expect.
  ChunkWriter w;
  w.BeginChunk(0x0001);
  EXPECT_EQ(WriteValue(&w, int32_t{7}), IO_OK);
  // The text takes four bytes with its NUL, which with the int makes the chunk's length 8.
  EXPECT_EQ(w.WriteCString("abc"), IO_OK);
  w.EndChunk();
  w.BeginChunk(0x0002);
  w.BeginChunk(0x0003);
  EXPECT_EQ(w.Write("xyz", 3, nullptr), IO_OK);
  w.EndChunk();
  w.BeginChunk(0x0004);
  EXPECT_EQ(WriteValue(&w, 2.5f), IO_OK);
  w.EndChunk();
  w.EndChunk();
  EXPECT_FALSE(w.Failed()) << w.Error();
  // Depth 0 shows that each begun chunk was also ended.
  EXPECT_EQ(w.Depth(), 0);
  return w.Bytes();
}

TEST(ChunkStreamTest, NestedChunksComeBackAndClosingSkipsTheRest) {
  std::vector<char> bytes = NestedFile();
  ASSERT_TRUE(HasSceneMagic(bytes.data(), bytes.size()));
  // Reading starts after the file header, which is not a chunk.
  ChunkReader r(bytes.data(), kFileHeaderBytes, bytes.size());

  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x0001);
  EXPECT_EQ(r.CurChunkLength(), 8u);
  int32_t i = 0;
  EXPECT_EQ(ReadValue(&r, i), IO_OK);
  EXPECT_EQ(i, 7);
  // Asking for a chunk inside data gives IO_END, not an error, so the reader stays usable and
  // Failed is still false at the end.
  EXPECT_EQ(r.OpenChunk(), IO_END) << "a chunk of data holds no chunks";
  EXPECT_EQ(r.CloseChunk(), IO_OK);  // the text is skipped unread

  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x0002);
  EXPECT_TRUE(r.HoldsChunks());
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x0003);
  char c = 0;
  EXPECT_EQ(r.Read(&c, 1, nullptr), IO_OK);
  EXPECT_EQ(c, 'x');
  // One of three bytes was read; closing moves on from byte 39 to 41, where the next chunk's
  // header must be found.
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x0004);
  float f = 0;
  EXPECT_EQ(ReadValue(&r, f), IO_OK);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  // IO_END here means the end of 0x0002, not of the file: the parent still has to be closed before
  // the top level can report its own end.
  EXPECT_EQ(r.OpenChunk(), IO_END);
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  EXPECT_EQ(r.OpenChunk(), IO_END);
  EXPECT_FALSE(r.Failed()) << r.Error();
}

TEST(ChunkStreamTest, TheWriterRefusesMisuse) {
  struct Case {
    const char* what;
    void (*misuse)(ChunkWriter&);
    const char* error;
  };
  // A chunk may hold data or chunks but not both, and each order of mixing them has its own
  // message. The lambdas capture nothing, so they convert to the plain function pointers of the
  // table.
  const Case cases[] = {
      {"data after a chunk",
       [](ChunkWriter& w) {
         w.BeginChunk(0x0010);
         w.BeginChunk(0x0011);
         w.EndChunk();
         EXPECT_EQ(w.Write("x", 1, nullptr), IO_ERROR);
       },
       "data written into chunk 0x0010, which already holds chunks"},
      {"a chunk after data",
       [](ChunkWriter& w) {
         w.BeginChunk(0x0010);
         w.Write("x", 1, nullptr);
         w.BeginChunk(0x0011);
       },
       "chunk 0x0011 begun inside chunk 0x0010, which already holds data"},
      {"data outside any chunk",
       [](ChunkWriter& w) { EXPECT_EQ(w.Write("x", 1, nullptr), IO_ERROR); },
       "data written outside any chunk"},
      {"an end without a beginning", [](ChunkWriter& w) { w.EndChunk(); },
       "a chunk was ended that was never begun"},
  };
  for (const Case& c : cases) {
    // A failure stays with its writer, so each case needs a new one; the last check of the loop
    // relies on that same rule.
    ChunkWriter w;
    c.misuse(w);
    EXPECT_TRUE(w.Failed()) << c.what;
    EXPECT_EQ(w.Error(), c.error) << c.what;
    EXPECT_EQ(w.Write("y", 1, nullptr), IO_ERROR) << c.what << ": a failed stream writes on";
  }
}

TEST(ChunkStreamTest, TheReaderRefusesDamageAndSaysWhere) {
  std::vector<char> bytes = NestedFile();
  struct Case {
    const char* what;
    IOResult (*read)(ChunkReader&);
    const char* error;
  };
  const Case cases[] = {
      {"a read past the end of its chunk",
       [](ChunkReader& r) {
         r.OpenChunk();
         char buf[16];
         ULONG n = 0;
         IOResult result = r.Read(buf, sizeof buf, &n);
         // Content runs from byte 18 to 26, so a read of 16 bytes delivers the 8 that exist and
         // still returns an error.
         EXPECT_EQ(n, 8u) << "the bytes that were there are read";
         return result;
       },
       "byte 18, chunk 0x0001: a read of 16 bytes runs past the end of the chunk (8 left)"},
      {"data read from a chunk of chunks",
       [](ChunkReader& r) {
         // Opening and closing 0x0001 steps over it, so that the next chunk opened is 0x0002,
         // which holds chunks.
         r.OpenChunk();
         r.CloseChunk();
         r.OpenChunk();
         char c;
         return r.Read(&c, 1, nullptr);
       },
       "chunk 0x0002: data read from a chunk that holds chunks"},
      {"a text without its end",
       [](ChunkReader& r) {
         r.OpenChunk();
         r.CloseChunk();
         // Goes down through 0x0002 into 0x0003, whose bytes "xyz" have no NUL after them within
         // the chunk.
         r.OpenChunk();
         r.OpenChunk();
         CStr text;
         return r.ReadCString(text);
       },
       "chunk 0x0003 in 0x0002: a text runs past the end of the chunk without its terminating NUL"},
      {"closing below the floor",
       [](ChunkReader& r) {
         r.OpenChunk();
         // With one chunk open, a floor of 1 forbids closing it, so code that was handed a chunk
         // cannot close its caller's.
         r.SetFloor(1);
         return r.CloseChunk();
       },
       ""},
  };
  for (const Case& c : cases) {
    ChunkReader r(bytes.data(), kFileHeaderBytes, bytes.size());
    EXPECT_EQ(c.read(r), IO_ERROR) << c.what;
    // Looks for part of the message, since some cases leave out the byte position that comes
    // before the chunk's name.
    EXPECT_NE(r.Error().find(c.error), std::string::npos)
        << c.what << "\n  expected: " << c.error << "\n  error: " << r.Error();
  }

  // A chunk whose length runs past its parent's end: the parent 0x0002 made one byte shorter.
  std::vector<char> shorter = bytes;
  // 12 + 6 + 8 = 26: past the file header, then the header and the content of 0x0001.
  size_t parent = kFileHeaderBytes + 6 + 8;  // the header of 0x0002
  uint32_t size;
  std::memcpy(&size, &shorter[parent + 2], 4);
  // The length goes from 19 to 18, which clears only the lowest bit, so the mark that the chunk
  // holds chunks stays set in the same number.
  size -= 1;
  std::memcpy(&shorter[parent + 2], &size, 4);
  ChunkReader r(shorter.data(), kFileHeaderBytes, shorter.size());
  r.OpenChunk();
  r.CloseChunk();
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  // The first child, 0x0003, still fits and opens as before. The parent now ends at byte 50 while
  // the content of 0x0004 starts at 47, so 3 of its 4 bytes are left and only that chunk is
  // refused.
  r.OpenChunk();
  r.CloseChunk();
  EXPECT_EQ(r.OpenChunk(), IO_ERROR);
  EXPECT_EQ(r.Error(),
            "byte 41, chunk 0x0002: chunk 0x0004 of 4 bytes runs past the end of its parent chunk "
            "(3 bytes left)");
}

}  // namespace
