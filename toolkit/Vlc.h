#pragma once
// Vlc: a code table over n symbols (symbol words, code words as '0'/'1'
// strings) with an optional decoding tree that coders build themselves.
#include <cstdint>

inline constexpr int FLC = 1;   // fixed-length code words
inline constexpr int HUFF = 2;  // variable-length code words

// A decoding-tree node: an inner node has tag -1 and two children; any other
// tag marks a leaf, which owns `block`. Nodes and blocks come from
// ostrel::platform::AllocBlock, as FreeVlcTree releases them with FreeBlock.
struct VlcTreeNode {
    int32_t tag = -1;
    VlcTreeNode* child[2] = {nullptr, nullptr};
    void* block = nullptr;
};

struct Vlc {
    int codeType = 0;  // 0 after allocation, FLC or HUFF
    int n = 0;         // number of symbols
    int* VlcSymbLen = nullptr;        // words per symbol word
    uint32_t** VlcSymbWord = nullptr;  // symbol words (for quantizers: bits of y[i])
    int* VlcCodeLen = nullptr;        // code length in bits
    char** VlcCodeWord = nullptr;     // zero-terminated, most significant bit first
    int extra[3] = {0, 0, 0};
    int* VlcSync = nullptr;
    VlcTreeNode* tree = nullptr;
};

// All or nothing: on a failure the matching message is shown, *out is null
// and 1 is returned; 0 on success. Code-word blocks hold max(codeChars, 2)
// characters and start empty.
int AllocVlc(Vlc** out, int n, int symbWords, int codeChars);
void FreeVlc(Vlc* v);
void FreeVlcTree(VlcTreeNode* node);

// Replaces code word i by a copy of `word` (its length becomes the code
// length); false when memory runs out.
bool SetVlcCodeWord(Vlc* v, int i, const char* word);
