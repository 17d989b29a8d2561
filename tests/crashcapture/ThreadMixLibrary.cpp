// A shared library built without frame pointers, as most system libraries are: only its call-frame
// tables step through it. The thread-mix child calls back into itself through it.

extern "C" {

[[gnu::visibility("default"), gnu::noinline]] int thread_mix_library_call(int (*inner)(void*), void* context);

[[gnu::noinline]] static int thread_mix_library_middle(int (*inner)(void*), void* context) {
    volatile long scratch[3] = {1, 2, 3}; // a frame of its own, sized by the stack pointer
    const int result = inner(context);
    return result + static_cast<int>(scratch[result & 1]);
}

int thread_mix_library_call(int (*inner)(void*), void* context) {
    volatile int scratch[5] = {4, 5, 6, 7, 8};
    const int result = thread_mix_library_middle(inner, context);
    return result + scratch[result & 3];
}

} // extern "C"
