/*
 * Manages the memory of a code table: parallel arrays indexed by symbol, a separate block for each
 * symbol word and code word, and an optional binary tree. Allocation brings the table to a state
 * the release routine can handle before it fills in the per-symbol blocks, so a failure at any
 * symbol is undone by an ordinary release. Code words can then be replaced one at a time, each
 * with its length.
 */
#include "toolkit/Vlc.h"

#include <cstring>

#include "platform/Memory.h"
#include "platform/MessageBox.h"

using ostrel::platform::AllocArray;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;

int AllocVlc(Vlc** out, int n, int symbWords, int codeChars) {
    *out = nullptr;
    if (n < 0 || symbWords < 0) {
        ShowMessage("AllocVlc-Invalid table size");
        return 1;
    }
    Vlc* v = AllocArray<Vlc>(1);
    if (!v) {
        ShowMessage("AllocVlc-Not enough memory at *vlc");
        return 1;
    }
    *v = Vlc{};
    // Set before any array is requested, because FreeVlc takes its loop bound from here even when
    // cleaning up a failure.
    v->n = n;
    v->VlcSymbLen = AllocArray<int>(n);
    v->VlcSymbWord = AllocArray<uint32_t*>(n);
    v->VlcSync = AllocArray<int>(n);
    v->VlcCodeLen = AllocArray<int>(n);
    v->VlcCodeWord = AllocArray<char*>(n);
    // All five arrays have been tried by now; the chain names the first one missing.
    const char* failure = !v->VlcSymbLen    ? "AllocVlc-Not enough memory at VlcSymbLen(*vlc) "
                          : !v->VlcSymbWord ? "AllocVlc-Not enough memory at VlcSymbWord(*vlc) "
                          : !v->VlcSync     ? "AllocVlc-Not enough memory at VlcSync(*vlc) "
                          : !v->VlcCodeLen  ? "AllocVlc-Not enough memory at VlvCodeLen(*vlc) "
                          : !v->VlcCodeWord ? "AllocVlc-Not enough memory at VlcCodeWord(*vlc)"
                                            : nullptr;
    if (failure) {
        ShowMessage(failure);
        // Leave nothing half made: the per-symbol pointers were never set.
        if (v->VlcSymbWord) std::memset(v->VlcSymbWord, 0, sizeof(uint32_t*) * n);
        if (v->VlcCodeWord) std::memset(v->VlcCodeWord, 0, sizeof(char*) * n);
        FreeVlc(v);
        return 1;
    }
    const int chars = codeChars > 2 ? codeChars : 2;
    // Clears every pointer before the next loop allocates. If symbol 3 of 10 fails there, FreeVlc
    // finds blocks for 0 to 2, perhaps one for 3, and null for the rest.
    for (int i = 0; i < n; ++i) {
        v->VlcSymbLen[i] = 0;
        v->VlcCodeLen[i] = 0;
        v->VlcSync[i] = 0;
        v->VlcSymbWord[i] = nullptr;
        v->VlcCodeWord[i] = nullptr;
    }
    for (int i = 0; i < n; ++i) {
        v->VlcSymbWord[i] = AllocArray<uint32_t>(symbWords);
        v->VlcCodeWord[i] = AllocArray<char>(chars);
        if (!v->VlcSymbWord[i] || !v->VlcCodeWord[i]) {
            ShowMessage(!v->VlcSymbWord[i] ? "AllocVlc-Not enough memory at VlcSymbWord"
                                           : "AllocVlc-Not enough memory at VlcCodeWord");
            FreeVlc(v);
            return 1;
        }
        std::memset(v->VlcSymbWord[i], 0, sizeof(uint32_t) * symbWords);
        v->VlcCodeWord[i][0] = '\0';
    }
    *out = v;
    return 0;
}

void FreeVlc(Vlc* v) {
    if (!v) return;
    // The per-symbol blocks go first, since their only pointers live in the arrays released below.
    for (int i = 0; i < v->n; ++i) {
        // A symbol word is released whatever its length: blocks are always
        // ours, and a zero length must not leak them.
        if (v->VlcSymbWord && v->VlcSymbWord[i]) FreeBlock(v->VlcSymbWord[i]);
        if (v->VlcCodeWord && v->VlcCodeWord[i]) FreeBlock(v->VlcCodeWord[i]);
    }
    FreeBlock(v->VlcCodeWord);
    FreeBlock(v->VlcCodeLen);
    FreeBlock(v->VlcSync);
    FreeBlock(v->VlcSymbWord);
    FreeBlock(v->VlcSymbLen);
    if (v->tree) FreeVlcTree(v->tree);
    FreeBlock(v);
}

void FreeVlcTree(VlcTreeNode* node) {
    if (!node) return;
    // The tag alone decides: children are followed only from inner nodes, and a block is released
    // only from a leaf. Subtrees go before the node that points to them.
    if (node->tag == -1) {
        if (node->child[0]) FreeVlcTree(node->child[0]);
        if (node->child[1]) FreeVlcTree(node->child[1]);
    } else if (node->block) {
        FreeBlock(node->block);
    }
    FreeBlock(node);
}

// Index i must lie in 0..n-1. The copy is finished before the old block is released, so running
// out of memory leaves the previous word and length unchanged. For "0110" the block holds 5
// characters and the length becomes 4.
bool SetVlcCodeWord(Vlc* v, int i, const char* word) {
    size_t length = std::strlen(word);
    char* block = AllocArray<char>(length + 1);
    if (!block) return false;
    std::memcpy(block, word, length + 1);
    FreeBlock(v->VlcCodeWord[i]);
    v->VlcCodeWord[i] = block;
    v->VlcCodeLen[i] = static_cast<int>(length);
    return true;
}
