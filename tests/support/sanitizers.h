// Which checker a test program was built under, for the few tests whose figures (time, memory)
// a checker changes. GCC names the checker in __SANITIZE_*__; Clang answers __has_feature only.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define LEDRIX_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LEDRIX_TEST_THREAD_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define LEDRIX_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEDRIX_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace ledrix::test {

#ifdef LEDRIX_TEST_THREAD_SANITIZER
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

#ifdef LEDRIX_TEST_ADDRESS_SANITIZER
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

} // namespace ledrix::test
