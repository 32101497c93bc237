package com.zemtra.pkcs11.nat;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.ByteArrayInputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The jar's folder for each operating system and processor, and where its copy goes. */
class NativeLibraryTest {

    @ParameterizedTest
    @CsvSource({"Linux, amd64, linux-x86_64", "Linux, x86_64, linux-x86_64", "Linux, aarch64, linux-aarch64",
        "Mac OS X, aarch64, macosx-aarch64"})
    void platformFolder(String osName, String osArch, String folder) {
        assertEquals(folder, NativeLibrary.platform(osName, osArch));
    }

    /** No other user may enter the directory, so none can swap the file between writing and loading. */
    @Test
    void extractsIntoADirectoryOfTheOwnerAlone() throws Exception {
        byte[] content = {1, 2, 3};
        Path file = NativeLibrary.extract(new ByteArrayInputStream(content), "libkryvel.so");
        try {
            assertEquals("rwx------", PosixFilePermissions.toString(Files.getPosixFilePermissions(file.getParent())));
            assertEquals("libkryvel.so", file.getFileName().toString());
            assertArrayEquals(content, Files.readAllBytes(file));
        } finally {
            Files.delete(file);
            Files.delete(file.getParent());
        }
    }
}
