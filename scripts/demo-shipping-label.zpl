^XA
^CI28
^PW812
^LL1218
^FX The sender, in the scalable font at two sizes.
^FO40,40^A0N,34,34^FDQuillon Demo Warehouse^FS
^FO40,82^A0N,26,26^FD12 Harbour Road, Unit 4^FS
^FO40,114^A0N,26,26^FDPortsmouth PO1 3AX^FS
^FO580,40^GB192,110,4^FS
^FO600,56^ADN,36,20^FDDEMO^FS
^FO600,104^AAN,18,10^FDPOSTAGE PAID^FS
^FO30,170^GB752,4,4^FS
^FX The recipient, larger, in a box.
^FO40,196^A0N,28,28^FDSHIP TO:^FS
^FO60,236^A0N,50,50^FDAda Lovelace^FS
^FO60,296^A0N,40,40^FD221 Analytical Street^FS
^FO60,346^A0N,40,40^FDLONDON NW1 6XE^FS
^FO60,396^A0N,40,40^FDUNITED KINGDOM^FS
^FO30,460^GB752,200,4^FS
^FX The service, reversed out of a black box.
^FO30,460^GB200,200,200^FS
^FO62,500^A0N,120,110^FR^FDP1^FS
^FO260,490^ABN,33,22^FDPRIORITY PARCEL^FS
^FO260,550^AAN,27,15^FDWEIGHT 1.20 KG   1 OF 1^FS
^FO260,600^A0N,30,30^FDREF: ORDER-2026-1219^FS
^FX The tracking number as Code 128 with its line, and the routing data as a QR code.
^FO80,700^A0N,30,30^BY3,3,200^BCN,200,Y,N,N^FDQD123456789GB^FS
^FO30,990^GB752,4,4^FS
^FO40,1020^A0N,28,28^FDScan for delivery options:^FS
^FO40,1060^A0N,24,24^FDquillon demo label, not for carriage^FS
^FX A QR code starts the bar height of ^BY below its origin, as the printers draw it.
^BY3,3,10
^FO600,1004^BQN,2,5^FDMA,QD123456789GB PO1-NW1 1.20KG^FS
^XZ
