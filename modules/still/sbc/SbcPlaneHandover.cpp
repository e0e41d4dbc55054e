/*
 * Moves a sample plane between a picture and a subband record, with the mean taken out on the way
 * in and put back on the way out. In place, both records point at one plane between the start and
 * finish calls, so the matching finish call must follow once the work has succeeded.
 */
#include "modules/still/sbc/SbcPlaneHandover.h"

#include <cstring>

Subb* SbcSplitRecord(LumImage* img, int inPlace) {
    const int rows = img->nrow, cols = img->ncol;
    const size_t n = static_cast<size_t>(rows) * cols;
    Subb* s = nullptr;
    if (AllocSubb(&s, inPlace ? 0 : rows, inPlace ? 0 : cols, FLOAT, SEQ_LUM) != 0) return nullptr;
    if (inPlace) {
        s->nrow = rows;
        s->ncol = cols;
        s->plane[0] = img->plane[0];
        s->subbRows[0][0] = rows;
        s->subbCols[0][0] = cols;
    } else {
        std::memcpy(s->plane[0], img->plane[0], n * sizeof(float));
    }
    float* plane = s->FloatPlane();
    // The statistics must be taken before the subtraction; the stored mean is what SbcFinishRecon
    // adds back.
    MeanVari(&s->mean[0], &s->variance[0], plane, FLOAT, 0, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) plane[i] -= s->mean[0];
    return s;
}

void SbcFinishSplit(LumImage* img, int inPlace) {
    if (!inPlace) return;
    // Detached first, since the subband record still uses this plane.
    img->plane[0] = nullptr;
    FreeImg(img);
}

LumImage* SbcReconPicture(Subb* s, int inPlace) {
    const int rows = s->nrow, cols = s->ncol;
    LumImage* img = nullptr;
    AllocImg(&img, inPlace ? 0 : rows, inPlace ? 0 : cols, FLOAT, SEQ_LUM);
    // In place the plane is still unset here, so only a copy treats a null plane as failure.
    if (!img || (!inPlace && !img->plane[0])) {
        FreeImg(img);
        return nullptr;
    }
    if (inPlace) {
        img->nrow = rows;
        img->ncol = cols;
        img->plane[0] = s->plane[0];
    } else {
        std::memcpy(img->plane[0], s->plane[0], static_cast<size_t>(rows) * cols * sizeof(float));
    }
    return img;
}

void SbcFinishRecon(Subb* s, LumImage* img, int inPlace) {
    float* plane = img->FloatPlane();
    const size_t n = static_cast<size_t>(img->nrow) * img->ncol;
    for (size_t i = 0; i < n; ++i) plane[i] += s->mean[0];
    if (!inPlace) return;
    s->plane[0] = nullptr;
    FreeSubb(s);
}
