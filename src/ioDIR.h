// The directory list the file browser shows (ioDIR.cpp).
#ifndef KOB_IODIR_H
#define KOB_IODIR_H

#include "kobTypes.h"

// ------------------------------------------------------ directory list
// The list keeps names shorter than this; a longer one is not listed.
const size_t DIRFILE_NAME_SIZE = 1024;

// One entry of the list. AddElement copies the name into the list's own
// store, where the names lie end to end, so that an entry costs its name's
// bytes and a few more.
struct DIRFILE {
    const char* szName;
    int bDirectory;
};

struct DIRNAMES;  // one block of the name store (ioDIR.cpp)

class ioDIR {
public:
    ioDIR();
    ~ioDIR();
    ioDIR(const ioDIR&) = delete;
    ioDIR& operator=(const ioDIR&) = delete;

    void Reset();
    // Returns 0 when memory ran out; the list then holds what it held before.
    int AddElement(DIRFILE entry);
    DIRFILE* ElementAt(size_t index);
    size_t CountElements() const { return lCount; }

    void AddSelectedItem(size_t n);
    void SubSelectedItem(size_t n);
    void SetSelectedItem(size_t index);
    size_t GetSelectedItem() const { return lSelectedItem; }
    void AddTopItem(size_t n);
    void SubTopItem(size_t n);
    void SetTopItem(size_t index);
    size_t GetTopItem() const { return lTopItem; }

    size_t GetFirstFile();
    // Sorts the entries after the leading "." and ".." by their whole names,
    // capitals folded; keepOrder leaves the list in the order it was read.
    void Sort(size_t, size_t, int keepOrder);

private:
    // A copy of the first length bytes of name, with a terminator, in the
    // name store; null when memory ran out.
    const char* StoreName(const char* name, size_t length);

    size_t lCount;
    size_t lCapacity;  // entries pItems has room for
    DIRFILE* pItems;
    DIRNAMES* pNames;  // the block names are added to; it links to the earlier ones
    size_t lSelectedItem;
    size_t lTopItem;

public:
    CStr strCommand;    // text typed on the file-list screen
    char szPath[1024];  // folder listed last
    int nLastKey;       // movement key handed to the next drawing
};

#endif
