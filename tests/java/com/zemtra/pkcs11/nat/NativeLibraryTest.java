package com.zemtra.pkcs11.nat;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The jar's folder for each operating system and processor. */
class NativeLibraryTest {

    @ParameterizedTest
    @CsvSource({"Linux, amd64, linux-x86_64", "Linux, x86_64, linux-x86_64", "Linux, aarch64, linux-aarch64",
        "Mac OS X, aarch64, macosx-aarch64"})
    void platformFolder(String osName, String osArch, String folder) {
        assertEquals(folder, NativeLibrary.platform(osName, osArch));
    }
}
