// The data file: its writer, its reader (load and insert) and file-name
// expansion.
#ifndef QUIVERMESH_FILE_H
#define QUIVERMESH_FILE_H

#include <cstdio>

enum { F_NONE = 0, F_LOAD = 1, F_SAVE = 2, F_INSERT = 3 };

#define FILE_NAME_SIZE 256

int file_command(char *name, int command);
char *extend_file(const char *name);
char *tilde_expand(char *name);
void skip_to_eol(FILE *f);

#endif
