<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="id_ID">
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>Batal</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>Memeriksa pembaruan...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Memeriksa pembaruan</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>Batal</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Mengunduh...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>Sisa waktu</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>Anda sudah menggunakan versi terbaru</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Lanjutkan</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Versi saat ini</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>Unduhan selesai!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>Unduhan gagal!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>Paket pembaruan tidak dapat diverifikasi.</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>Ruang disk yang tersedia tidak cukup.</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>Pembaruan lain untuk produk ini sedang berjalan.</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>Pembaruan tidak dapat disimpan dengan aman di %1: folder itu milik pengguna lain atau dapat diubah oleh pengguna lain.</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>Program instalasi tidak dapat dijalankan.</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>Server pembaruan tidak menjelaskan pembaruan secara lengkap.</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>Program perlu dimulai ulang untuk menyelesaikan instalasi. Lanjutkan sekarang?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Nanti</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>Pastikan koneksi jaringan Anda berfungsi, lalu coba lagi.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Keluar</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Coba Lagi</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>Pemeriksaan pembaruan gagal!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>Beranda</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Keluar</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>Versi baru tersedia.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Tutup</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Catatan rilis</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>Tanggal Rilis</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>Pembaruan Perangkat Lunak</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Perbarui</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versi</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 menit</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 detik</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 menit</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 detik</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>sekitar %1 jam</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>sekitar satu jam</translation>
    </message>
</context>
</TS>
