/* SPDX-License-Identifier: MIT */
/* The public header compiles as C. */
#include "pek/pek.h"

int pek_header_is_c(void)
{
    PEKmodel model = {0};
    return (int)(model.numvertices + PEK_SMOOTH + PEK_TEXTURE + PEK_MATERIAL);
}
