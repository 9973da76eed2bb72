// The inspector: the bytes from the cursor's byte on, read as integers and
// floats of both byte orders, on the rows just above the status line.
#ifndef KOB_INSPECTOR_H
#define KOB_INSPECTOR_H

#include "kobTypes.h"

class CBuffer;

// The widest value shown is 64 bits.
const int INSPECTED_BYTES = 8;

struct InspectedBytes {
    unsigned char bytes[INSPECTED_BYTES];
    // How many of them, from the first on, the file holds and could be read:
    // a value that needs more shows "-".
    int count;
};

// A value being typed counts as its byte's value before it is written.
struct TypedValue {
    int pending;
    kaddr_t address;
    unsigned char value;
};

// The rows the inspector takes from the bottom of the dump on a grid: two
// where both byte orders fit, one on a narrower grid, none where no dump
// row of bytes would be left.
int InspectorRows(int columns, int rows);

// The bytes from `address` on, as the dump shows them: from the window
// where it holds them, past its end from the file by positioned reads, so
// the window never moves. Nothing is written; a failed read ends the bytes
// known where it failed.
InspectedBytes InspectBytes(const CBuffer& buffer, kaddr_t address, const TypedValue& typed);

// One row of the inspector in `text` (width cells and a zero), and in
// `labels` a 1 for every cell of a label: little-endian for bigEndian 0,
// with the address in front, or big-endian with as many blanks in its place.
// `items` pieces are shown (InspectorItemsThatFit).
void ComposeInspectorRow(const InspectedBytes& bytes, kaddr_t address, kaddr_t fileSize, int bigEndian, int items,
                         int width, char* text, char* labels);
// How many pieces (address, order, then u16 to f64) fit whole in `room`
// cells on every one of `rows` rows, so both orders show the same items.
int InspectorItemsThatFit(const InspectedBytes& bytes, kaddr_t address, kaddr_t fileSize, int rows, int room);

#endif
