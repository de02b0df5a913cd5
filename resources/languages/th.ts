<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="th_TH">
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>ยกเลิก</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>กำลังตรวจสอบการอัปเดต...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>กำลังตรวจหาการอัปเดต</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>ยกเลิก</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>กำลังดาวน์โหลด...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>เวลาที่เหลือ</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>คุณกำลังใช้เวอร์ชันล่าสุดอยู่แล้ว</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>ดำเนินการต่อ</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>เวอร์ชันปัจจุบัน</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>ดาวน์โหลดเสร็จสมบูรณ์!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>ดาวน์โหลดไม่สำเร็จ!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>ไม่สามารถตรวจสอบแพ็กเกจอัปเดตได้</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>พื้นที่ว่างบนดิสก์ไม่เพียงพอ</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>มีการอัปเดตผลิตภัณฑ์นี้อีกรายการกำลังทำงานอยู่</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>ไม่สามารถเก็บการอัปเดตไว้ใน %1 ได้อย่างปลอดภัย: ผู้ใช้อื่นเป็นเจ้าของหรือผู้ใช้อื่นสามารถเปลี่ยนแปลงได้</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>ไม่สามารถเริ่มโปรแกรมติดตั้งได้</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>เซิร์ฟเวอร์อัปเดตไม่ได้ให้รายละเอียดของการอัปเดตครบถ้วน</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>การติดตั้งต้องเริ่มโปรแกรมใหม่ คุณต้องการดำเนินการต่อหรือไม่</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>ภายหลัง</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ตกลง</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>โปรดตรวจสอบว่าการเชื่อมต่อเครือข่ายของคุณใช้งานได้ แล้วลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>ออก</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>ลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>ตรวจสอบการอัปเดตไม่สำเร็จ!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>หน้าแรก</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>ออก</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>มีเวอร์ชันใหม่พร้อมใช้งาน</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>ปิด</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>บันทึกประจำรุ่น</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>วันที่เผยแพร่</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>อัปเดตซอฟต์แวร์</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>อัปเดต</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>เวอร์ชัน</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 นาที</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 วินาที</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 นาที</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 วินาที</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>ประมาณ %1 ชั่วโมง</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>ประมาณหนึ่งชั่วโมง</translation>
    </message>
</context>
</TS>
