// A check of a Vorbis file's codebooks before the integer decoder sees them. The decoder takes a
// codebook of zero dimensions and later divides by that dimension, which kills the process with
// an arithmetic exception; soundpack files come from the network, so every file is checked
// before it is decoded.
#pragma once

#include <cstdio>

// Reads the first logical stream's setup header from file and walks its codebooks. 0 when a
// codebook has zero dimensions or lengths that make no complete prefix code, or a floor or
// residue names a book that does not exist (the file must not be decoded), and for input that
// cannot be rewound (a pipe); 1 otherwise, including files whose headers cannot be found or
// read (the decoder refuses those itself). The file is left positioned at its start.
int vesk_oggdec_codebooks_are_sound(FILE *file);
