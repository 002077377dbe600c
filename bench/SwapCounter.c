// Counts the frames an X11 GL program shows, for comparing CPU per frame of two programs.
// Mesa's software GLX shows every frame with XShmPutImage or XPutImage, and an EGL program
// calls eglSwapBuffers: counting those counts the frames of either kind, whatever toolkit
// loads GL (one program uses one path, so no frame counts twice). Preloaded with
// LD_PRELOAD; the count goes to the file named by SWAP_COUNTER_FILE about twice a second.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <EGL/egl.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static unsigned long frames;
static struct timespec lastWrite;

static void Note(void) {
    ++frames;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec * 1000000000L + now.tv_nsec -
            (lastWrite.tv_sec * 1000000000L + lastWrite.tv_nsec) < 500000000L)
        return;
    lastWrite = now;
    const char* path = getenv("SWAP_COUNTER_FILE");
    if (!path)
        return;
    FILE* f = fopen(path, "w");
    if (!f)
        return;
    fprintf(f, "%lu %ld.%09ld\n", frames, (long)now.tv_sec, now.tv_nsec);
    fclose(f);
}

Bool XShmPutImage(Display* d, Drawable w, GC gc, XImage* image, int srcX, int srcY, int dstX,
                  int dstY, unsigned int width, unsigned int height, Bool sendEvent) {
    static Bool (*next)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int,
                        unsigned int, Bool);
    if (!next)
        *(void**)&next = dlsym(RTLD_NEXT, "XShmPutImage");
    Note();
    return next(d, w, gc, image, srcX, srcY, dstX, dstY, width, height, sendEvent);
}

int XPutImage(Display* d, Drawable w, GC gc, XImage* image, int srcX, int srcY, int dstX,
              int dstY, unsigned int width, unsigned int height) {
    static int (*next)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int,
                       unsigned int);
    if (!next)
        *(void**)&next = dlsym(RTLD_NEXT, "XPutImage");
    Note();
    return next(d, w, gc, image, srcX, srcY, dstX, dstY, width, height);
}

EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
    static EGLBoolean (*next)(EGLDisplay, EGLSurface);
    if (!next)
        *(void**)&next = dlsym(RTLD_NEXT, "eglSwapBuffers");
    Note();
    return next(display, surface);
}
