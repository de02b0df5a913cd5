<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ms_MY">
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>Batal</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>Menyemak kemas kini...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Menyemak kemas kini</translation>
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
        <translation>Memuat turun...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>Baki masa</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>Anda sudah menggunakan versi terkini</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Teruskan</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Versi semasa</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>Muat turun selesai!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>Muat turun gagal!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>Pakej kemas kini tidak dapat disahkan.</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>Ruang cakera kosong tidak mencukupi.</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>Kemas kini lain bagi produk ini sedang berjalan.</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>Kemas kini tidak dapat disimpan dengan selamat di %1: ia milik pengguna lain atau pengguna lain boleh mengubahnya.</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>Pemasang tidak dapat dimulakan.</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>Pelayan kemas kini tidak menerangkan kemas kini dengan lengkap.</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>Pemasangan memerlukan program dimulakan semula. Adakah anda mahu meneruskan?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Kemudian</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>Sila pastikan sambungan rangkaian anda berfungsi dan cuba lagi.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Keluar</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Cuba Semula</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>Semakan kemas kini gagal!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>Laman Utama</translation>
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
        <translation>Versi baharu tersedia.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Tutup</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Nota keluaran</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>Tarikh Keluaran</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>Kemas Kini Perisian</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Kemas Kini</translation>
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
        <translation>%1 minit</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 saat</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 minit</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 saat</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>kira-kira %1 jam</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>kira-kira sejam</translation>
    </message>
</context>
</TS>
